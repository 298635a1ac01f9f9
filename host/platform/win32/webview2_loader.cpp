#include "platform/win32/webview2_loader.h"

#include "base/win32/wide_text.h"
#include "platform/app_paths.h"

namespace murmelo::platform {

Result<WebView2Loader> load_webview2_loader() {
  static const Result<WebView2Loader> loaded = []() -> Result<WebView2Loader> {
    const auto folder = executable_folder();
    if (!folder) return fail("the program's folder is unknown, so WebView2Loader.dll cannot be found");
    const std::filesystem::path path = *folder / "WebView2Loader.dll";
    // A full path and the altered search order: the loader's own dependencies come from its folder too, and a
    // DLL of that name in the current folder is never taken.
    HMODULE loader = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (loader == nullptr)
      return fail("WebView2Loader.dll cannot be loaded from " + path.string() + " (" +
                  describe_system_error(GetLastError()) + "); reinstall Murmelo to restore it");
    auto create = reinterpret_cast<CreateWebViewEnvironment>(
        reinterpret_cast<void*>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
    if (create == nullptr)
      return fail(path.string() + " is not WebView2's loader: it lacks CreateCoreWebView2EnvironmentWithOptions");
    return WebView2Loader{create};
  }();
  return loaded;
}

std::string describe_web_view_failure(HRESULT result) {
  // The loader's documented answer when no WebView2 Runtime is installed.
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
    return "the Microsoft Edge WebView2 Runtime is not installed: install the Evergreen WebView2 Runtime from "
           "Microsoft, then start Murmelo again";
  return "the web view could not start: " + describe_system_error(static_cast<unsigned long>(result));
}

}  // namespace murmelo::platform
