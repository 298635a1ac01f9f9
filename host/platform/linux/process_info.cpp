/*
 * Reads facts about a process from its /proc entry and turns a failed read into an empty string,
 * so a caller cannot tell a process that has ended from one it may not inspect.
 */
#include "platform/linux/process_info.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/application_name.h"

namespace murmelo::platform {

std::string process_executable_path(ProcessId process) {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/" + std::to_string(process) + "/exe", error);
  return error ? std::string() : path.string();
}

std::string process_sandbox_application_id(ProcessId process) {
  // The root link leads into the file system as that process sees it, so a sandboxed process shows
  // its own .flatpak-info.
  std::ifstream info("/proc/" + std::to_string(process) + "/root/.flatpak-info");
  if (!info) return {};
  std::ostringstream text;
  text << info.rdbuf();
  return flatpak_application_id(text.str());
}

}  // namespace murmelo::platform
