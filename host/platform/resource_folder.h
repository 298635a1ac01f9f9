// The folder of the files installed beside the program: the base dictionary and the agent-bridge script.
#pragma once

#include <filesystem>
#include <optional>

namespace murmelo::platform {

// Beside the executable when the program runs from its build or a portable folder, else the installed location.
std::optional<std::filesystem::path> resource_folder();

}  // namespace murmelo::platform
