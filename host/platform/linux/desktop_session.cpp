// The session type from the variables the session manager sets, and "Start with the system" as an XDG autostart
// entry of the user's: the package installs a disabled entry in /etc/xdg/autostart, and a user entry of the same
// name in $XDG_CONFIG_HOME/autostart overrides it.
#include "platform/desktop_session.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "base/atomic_file.h"

namespace murmelo::platform {
namespace fs = std::filesystem;
namespace {

constexpr char kEntryName[] = "murmelo.desktop";

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

Result<fs::path> user_entry_path() {
  fs::path config = environment("XDG_CONFIG_HOME");
  if (config.empty() || config.is_relative()) {
    const std::string home = environment("HOME");
    if (home.empty()) return fail("start with the system: no home folder");
    config = fs::path(home) / ".config";
  }
  return config / "autostart" / kEntryName;
}

// Exec= quoting of the desktop entry format: the path in double quotes, with its quote, backquote, dollar and
// backslash characters escaped.
std::string quoted_exec(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += "\\\\";
    quoted += c;
  }
  return quoted + "\"";
}

std::string entry_text() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  std::ostringstream entry;
  entry << "[Desktop Entry]\nType=Application\nName=Murmelo\nComment=Push-to-talk voice dictation\n"
        << "Exec=" << quoted_exec(error ? "murmelo" : program.string()) << "\n"
        << "Icon=murmelo\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  return entry.str();
}

bool says_hidden(std::istream& entry) {
  for (std::string line; std::getline(entry, line);) {
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return true;
  }
  return false;
}

}  // namespace

DesktopSession desktop_session() {
  const bool wayland = environment("XDG_SESSION_TYPE") == "wayland" || !environment("WAYLAND_DISPLAY").empty();
  return wayland ? DesktopSession::kWayland : DesktopSession::kX11;
}

std::string_view desktop_session_text(DesktopSession session) {
  switch (session) {
    case DesktopSession::kWayland: return "wayland";
    case DesktopSession::kWindows: return "windows";
    case DesktopSession::kX11: break;
  }
  return "x11";
}

Result<bool> starts_with_system() {
  auto path = user_entry_path();
  if (!path) return fail(path.error());
  std::ifstream entry(path.value());
  return entry.good() && !says_hidden(entry);
}

Status set_starts_with_system(bool enabled) {
  auto path = user_entry_path();
  if (!path) return fail(path.error());
  std::error_code error;
  if (!enabled) {
    fs::remove(path.value(), error);
    if (error) return fail("start with the system: " + path.value().string() + ": " + error.message());
    return done();
  }
  fs::create_directories(path.value().parent_path(), error);
  if (error) return fail("start with the system: " + path.value().parent_path().string() + ": " + error.message());
  auto written = replace_file_atomically(path.value(), entry_text());
  if (!written) return fail("start with the system: " + written.error());
  return done();
}

}  // namespace murmelo::platform
