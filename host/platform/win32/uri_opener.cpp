#include "platform/uri_opener.h"

#include <windows.h>  // first: the other system headers need its types
#include <shellapi.h>

#include "base/win32/wide_text.h"

namespace murmelo::platform {

Status open_uri_in_browser(const std::string& url) {
  const std::wstring wide = to_wide(url);
  // ShellExecuteW answers a pseudo-handle above 32 on success and an error code at or below it otherwise.
  const auto code = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr,
                                                            SW_SHOWNORMAL));
  if (code > 32) return done();
  return fail("ShellExecute: " + describe_system_error(static_cast<unsigned long>(code)));
}

}  // namespace murmelo::platform
