// The page inside the capsule window's client area. WebView2 where the build has its SDK; otherwise creation
// fails with the reason, and start-up ends through its fatal path.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "core/result.h"
#include "platform/capsule_window.h"
#include "platform/page_view.h"

namespace murmelo::platform {

class WindowPageView : public PageView {
 public:
  // Follows the parent window's client area after a resize.
  virtual void fit_to_parent() = 0;
};

// Event-loop thread; `parent` outlives the view.
Result<std::unique_ptr<WindowPageView>> create_page_view(HWND parent, const PageSource& page);

// How the capsule window makes its page view; tests give the window a view of their own.
using PageViewFactory = std::function<Result<std::unique_ptr<WindowPageView>>(HWND parent)>;
Result<std::unique_ptr<CapsuleWindow>> create_capsule_window_with(const CapsuleWindowConfig& config,
                                                                  const PageViewFactory& make_page_view);

}  // namespace murmelo::platform
