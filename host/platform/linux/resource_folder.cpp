#include "platform/resource_folder.h"

#include <system_error>

#include "platform/app_paths.h"

namespace murmelo::platform {

std::optional<std::filesystem::path> resource_folder() {
  if (auto exe_dir = executable_folder()) {
    std::error_code error;
    const auto beside = *exe_dir / "resources";
    if (std::filesystem::is_directory(beside, error)) return beside;
  }
  return std::filesystem::path(MURMELO_INSTALLED_RESOURCE_DIR);
}

}  // namespace murmelo::platform
