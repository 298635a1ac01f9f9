// The page inside the capsule window's client area, in WebView2. Creation fails with the reason when the loader
// or the WebView2 Runtime is missing, and start-up ends through its fatal path.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "platform/capsule_window.h"
#include "platform/page_view.h"

namespace murmelo::platform {

class WindowPageView : public PageView {
 public:
  // Follows the parent window's client area after a resize.
  virtual void fit_to_parent() = 0;
  // Moves the keyboard focus into the page once its window is active: activating the window alone leaves the
  // focus on the window, outside the web view.
  virtual void focus_page() = 0;
};

// Where a link the page follows out of its own origin goes: an https address to the user's browser.
using LinkOpener = std::function<void(const std::string& url)>;

// Event-loop thread; `parent` outlives the view. Links go to the desktop's browser.
Result<std::unique_ptr<WindowPageView>> create_page_view(HWND parent, const PageSource& page);
Result<std::unique_ptr<WindowPageView>> create_page_view_with(HWND parent, const PageSource& page,
                                                              LinkOpener open_link);

// How the capsule window makes its page view; tests give the window a view of their own.
using PageViewFactory = std::function<Result<std::unique_ptr<WindowPageView>>(HWND parent)>;
Result<std::unique_ptr<CapsuleWindow>> create_capsule_window_with(const CapsuleWindowConfig& config,
                                                                  const PageViewFactory& make_page_view);

}  // namespace murmelo::platform
