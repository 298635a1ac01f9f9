// The build without the WebView2 SDK: the window cannot carry its page, so start-up ends with this reason.
#include "platform/win32/page_view.h"

namespace murmelo::platform {

Result<std::unique_ptr<WindowPageView>> create_page_view(HWND, const PageSource&) {
  return fail("the web view is not available: this build was made without the WebView2 SDK "
              "(configure with MURMELO_WEBVIEW2_SDK_DIR)");
}

}  // namespace murmelo::platform
