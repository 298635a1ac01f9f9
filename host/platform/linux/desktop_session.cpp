// The session type from the variables the session manager sets, and "Start with the system" as an XDG autostart
// entry of the user's: the package installs a disabled entry in /etc/xdg/autostart, and a user entry of the same
// name in $XDG_CONFIG_HOME/autostart overrides it. The entries are named after the application id, which is how a
// Wayland desktop's portal finds the program's entry; the user entry of earlier versions (murmelo.desktop) counts
// until the switch is next used, which replaces it.
#include "platform/desktop_session.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "base/atomic_file.h"
#include "platform/app_paths.h"

namespace murmelo::platform {
namespace fs = std::filesystem;
namespace {

constexpr char kEarlierEntryName[] = "murmelo.desktop";

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

Result<fs::path> user_autostart_folder() {
  fs::path config = environment("XDG_CONFIG_HOME");
  if (config.empty() || config.is_relative()) {
    const std::string home = environment("HOME");
    if (home.empty()) return fail("start with the system: no home folder");
    config = fs::path(home) / ".config";
  }
  return config / "autostart";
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

bool entry_is_on(const fs::path& path) {
  std::ifstream entry(path);
  return entry.good() && !says_hidden(entry);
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
  auto folder = user_autostart_folder();
  if (!folder) return fail(folder.error());
  return entry_is_on(folder.value() / (std::string(kAppIdentifier) + ".desktop")) ||
         entry_is_on(folder.value() / kEarlierEntryName);
}

Status set_starts_with_system(bool enabled) {
  auto folder = user_autostart_folder();
  if (!folder) return fail(folder.error());
  const fs::path path = folder.value() / (std::string(kAppIdentifier) + ".desktop");
  std::error_code error;
  for (const fs::path& stale : {folder.value() / kEarlierEntryName, enabled ? fs::path() : path}) {
    if (stale.empty()) continue;
    fs::remove(stale, error);
    if (error) return fail("start with the system: " + stale.string() + ": " + error.message());
  }
  if (!enabled) return done();
  fs::create_directories(folder.value(), error);
  if (error) return fail("start with the system: " + folder.value().string() + ": " + error.message());
  auto written = replace_file_atomically(path, entry_text());
  if (!written) return fail("start with the system: " + written.error());
  return done();
}

}  // namespace murmelo::platform
