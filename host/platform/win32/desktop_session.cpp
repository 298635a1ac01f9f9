// "Start with the system" on Windows: a value named after the program under the user's Run key.
#include "platform/desktop_session.h"

#include <windows.h>

#include <string>

#include "base/win32/wide_text.h"

namespace murmelo::platform {
namespace {

// The value's presence is the whole setting: starts_with_system only looks for it, and
// set_starts_with_system writes the running executable's path or deletes it. Nothing is cached, so
// each call sees the registry as it is.
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kValueName[] = L"Murmelo";

Error registry_error(LSTATUS status) {
  return fail("start with the system: " + describe_system_error(static_cast<unsigned long>(status)));
}

}  // namespace

DesktopSession desktop_session() { return DesktopSession::kWindows; }

std::string_view desktop_session_text(DesktopSession session) {
  switch (session) {
    case DesktopSession::kWayland: return "wayland";
    case DesktopSession::kX11: return "x11";
    // Leaves the switch for the return below, which also covers a value outside the enumeration.
    case DesktopSession::kWindows: break;
  }
  return "windows";
}

Result<bool> starts_with_system() {
  // No data is fetched. A value that is not a string gives an error, not false.
  const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kRunKey, kValueName, RRF_RT_REG_SZ, nullptr, nullptr, nullptr);
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS) return registry_error(status);
  return true;
}

Status set_starts_with_system(bool enabled) {
  if (!enabled) {
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kValueName);
    // A value already gone counts as success, so switching off twice works.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return registry_error(status);
    return done();
  }
  std::wstring program(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    if (length == 0) return fail("start with the system: " + describe_system_error(GetLastError()));
    // A path that does not fit is cut and fills the buffer, so a length equal to the size means
    // retry: 260 units, then 520.
    if (length < program.size()) {
      program.resize(length);
      break;
    }
    program.resize(program.size() * 2);
  }
  const std::wstring command = L"\"" + program + L"\"";
  // The size is in bytes and includes the terminating NUL: a command of 10 units gives 22.
  const LSTATUS status =
      RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, kValueName, REG_SZ, command.c_str(),
                      static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) return registry_error(status);
  return done();
}

}  // namespace murmelo::platform
