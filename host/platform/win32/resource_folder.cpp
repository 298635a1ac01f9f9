#include "platform/resource_folder.h"

#include <system_error>

#include "platform/app_paths.h"

namespace murmelo::platform {

// A Windows installation keeps its resources beside murmelo.exe, so the program's folder is the installed one.
std::optional<std::filesystem::path> resource_folder() {
  auto exe_dir = executable_folder();
  if (!exe_dir) return std::nullopt;
  std::error_code error;
  const auto beside = *exe_dir / "resources";
  if (std::filesystem::is_directory(beside, error)) return beside;
  return exe_dir;
}

}  // namespace murmelo::platform
