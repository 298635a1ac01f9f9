// The fixed lists that classify the foreground application: title words, shared by every platform, and the
// executable names of each kind of application, one table per platform. Every entry is lower case.
#pragma once

#include <span>
#include <string_view>

namespace murmelo {

// Executable names differ per platform: "telegram.exe" on Windows, "telegram-desktop" on a Linux desktop.
enum class PlatformNames { kWindows, kLinux };

#ifdef _WIN32
inline constexpr PlatformNames kHostPlatformNames = PlatformNames::kWindows;
#else
inline constexpr PlatformNames kHostPlatformNames = PlatformNames::kLinux;
#endif

using NameList = std::span<const std::string_view>;

struct ExecutableNameLists {
  NameList password;  // password managers and the system's password prompts
  NameList messenger;
  NameList mail;
  NameList browser;
  NameList code;  // editors, IDEs and terminals
  NameList docs;  // office and note-taking applications
};

const ExecutableNameLists& executable_name_lists(PlatformNames platform);

// Terminal emulators, which do not paste on Ctrl+V. Each list holds both the executable names and the WM_CLASS
// names (instance and class) of its terminals.
struct TerminalNameLists {
  NameList ctrl_shift_v;  // paste the clipboard on Ctrl+Shift+V
  NameList shift_insert;  // xterm-like: paste the PRIMARY selection on Shift+Insert
};

const TerminalNameLists& terminal_name_lists(PlatformNames platform);

NameList password_title_words();
NameList web_mail_title_words();

}  // namespace murmelo
