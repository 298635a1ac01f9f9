/*
 * Text is converted in two calls, the first asking Windows for the length and the second filling a
 * string of exactly that size. Error messages are fetched as UTF-16 and pass through to_utf8, so
 * they do not depend on the system's code page. No state is kept between calls.
 */
#include "base/win32/wide_text.h"

#include <windows.h>

#include <cstdio>

namespace murmelo {

std::wstring to_wide(std::string_view utf8) {
  // The system call treats a zero length as an error, so empty text is answered before it.
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string to_utf8(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int size = static_cast<int>(utf16.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::string describe_system_error(unsigned long code) {
  wchar_t* text = nullptr;
  // The system allocates this buffer, hence the LocalFree below; ignoring inserts leaves
  // placeholders such as %1 as they are, since no arguments are given.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length > 0 ? std::wstring(text, length) : std::wstring();
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
    message.pop_back();
  char code_text[16];
  std::snprintf(code_text, sizeof code_text, "0x%08lx", code);
  return message.empty() ? std::string("error ") + code_text : to_utf8(message) + " (" + code_text + ")";
}

}  // namespace murmelo
