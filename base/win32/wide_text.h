// UTF-8 to UTF-16 and back at the edge of every Windows call.
#pragma once

#include <string>
#include <string_view>

namespace murmelo {

// Ill-formed input becomes U+FFFD, so a damaged name never loses the rest of its text.
std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view utf16);

// The system's text for a Win32 or HRESULT error code, without the trailing line break, with the code itself.
std::string describe_system_error(unsigned long code);

}  // namespace murmelo
