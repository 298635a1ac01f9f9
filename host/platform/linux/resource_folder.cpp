#include "platform/resource_folder.h"

#include <system_error>

#include "platform/app_paths.h"

namespace murmelo::platform {

// Beside the program (its build, a portable folder), then share/murmelo of the prefix the program is installed
// under (/usr/bin/murmelo → /usr/share/murmelo, whatever prefix the build was configured with), then the
// configured prefix's own.
std::optional<std::filesystem::path> resource_folder() {
  if (auto exe_dir = executable_folder()) {
    std::error_code error;
    for (const auto& candidate : {*exe_dir / "resources", exe_dir->parent_path() / "share" / "murmelo"}) {
      if (std::filesystem::is_directory(candidate, error)) return candidate;
    }
  }
  return std::filesystem::path(MURMELO_INSTALLED_RESOURCE_DIR);
}

}  // namespace murmelo::platform
