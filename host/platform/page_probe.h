// What only the test builds do with the page: run scripts in it and hear what it posts. The program itself talks to
// its page through the bridge alone (page_view.h); each backend's page view also offers this side.
#pragma once

#include <functional>
#include <string>

#include "platform/page_view.h"

namespace murmelo::platform {

class PageProbe {
 public:
  virtual ~PageProbe() = default;
  // Runs a script in the page after its own scripts (event-loop thread only).
  virtual void run_script(std::string script) = 0;
  // Adds a script that runs before any page script on every load; before the page loads only.
  virtual void add_startup_script(std::string script) = 0;
  // Receives what the page posts to `name` (window.webkit.messageHandlers / chrome.webview); before the page loads.
  virtual void add_message_sink(std::string name, std::function<void(std::string message)> sink) = 0;
};

// The probe side of a backend's page view (not of a test's stand-in).
inline PageProbe& page_probe(PageView& view) { return dynamic_cast<PageProbe&>(view); }

}  // namespace murmelo::platform
