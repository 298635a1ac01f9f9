#include "platform/app_paths.h"

#include <cstdlib>
#include <system_error>

namespace murmelo::platform {
namespace fs = std::filesystem;
namespace {

// $VAR when it is an absolute path, else $HOME/fallback: the XDG base-directory rule.
std::optional<fs::path> xdg_folder(const char* variable, const char* home_fallback) {
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') return fs::path(value);
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return std::nullopt;
  return fs::path(home) / home_fallback;
}

}  // namespace

std::optional<fs::path> settings_folder() {
  auto base = xdg_folder("XDG_CONFIG_HOME", ".config");
  if (!base) return std::nullopt;
  return *base / kAppIdentifier;
}

std::optional<fs::path> data_folder() {
  auto base = xdg_folder("XDG_DATA_HOME", ".local/share");
  if (!base) return std::nullopt;
  return *base / kAppIdentifier;
}

std::optional<fs::path> executable_folder() {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return exe.parent_path();
}

}  // namespace murmelo::platform
