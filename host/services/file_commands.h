// save_text_file: a text from the page saved where the user chooses through the system's save dialog.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "core/command_table.h"

namespace murmelo::services {

// Asks the user for a place (title, suggested name): the path, nothing when cancelled, or the failure.
using SavePathChooser =
    std::function<Result<std::optional<std::filesystem::path>>(const std::string&, const std::string&)>;
// Replaces a whole file with the bytes, atomically.
using FileReplacer = std::function<Status(const std::filesystem::path&, std::string_view)>;

// `{title, fileName, text}`: answers the saved file's path, null when the user cancelled, or fails with
// "save: <reason>". The suggested name must be a bare file name: the place is the user's to choose.
void add_file_commands(CommandTable& table, SavePathChooser choose, FileReplacer replace);

}  // namespace murmelo::services
