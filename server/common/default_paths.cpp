#include "common/default_paths.h"

#include <cstdlib>

namespace murmelo::server {

std::filesystem::path default_state_root() {
  if (const char* state_home = std::getenv("XDG_STATE_HOME"); state_home != nullptr && *state_home == '/') {
    return std::filesystem::path(state_home) / "murmelo";
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : ".") / ".local" / "state" / "murmelo";
}

std::filesystem::path default_jwt_secret_file() { return default_state_root() / "jwt-secret"; }

}  // namespace murmelo::server
