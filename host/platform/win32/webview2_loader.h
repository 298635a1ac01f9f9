// WebView2's loader: WebView2Loader.dll from the program's own folder (never from the search path), loaded once
// for the process's life, and the texts that tell the user what to install when the web view cannot start.
#pragma once

#include <windows.h>  // first: WebView2.h needs its types

#include <WebView2.h>

#include <string>

#include "base/result.h"

namespace murmelo::platform {

using CreateWebViewEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, PCWSTR user_data_folder,
                                                          ICoreWebView2EnvironmentOptions* options,
                                                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

struct WebView2Loader {
  CreateWebViewEnvironment create_environment;  // CreateCoreWebView2EnvironmentWithOptions
};

// The loader beside the program, or why it cannot be had.
Result<WebView2Loader> load_webview2_loader();

// The error text for a failed web view start: the runtime's absence becomes the instruction to install it, any
// other failure keeps its HRESULT text.
std::string describe_web_view_failure(HRESULT result);

}  // namespace murmelo::platform
