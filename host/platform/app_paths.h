// The per-user folders of the application identifier and the running program's own folder.
#pragma once

#include <filesystem>
#include <optional>

namespace murmelo::platform {

inline constexpr char kAppIdentifier[] = "com.tolvar.voice";

// Where settings.json lives (roaming configuration of the application).
std::optional<std::filesystem::path> settings_folder();
// Where the program keeps its own data beside the settings (journals, keys).
std::optional<std::filesystem::path> data_folder();
// The folder of the running executable.
std::optional<std::filesystem::path> executable_folder();

}  // namespace murmelo::platform
