#pragma once
// Replaces a file so that a crash leaves either the old or the new content, never a torn mix.
#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace murmelo {

struct Done {};

// Writes a sibling temporary file with the given mode, syncs it, renames it over `path` and syncs the folder.
Result<Done> write_file_atomically(const std::filesystem::path& path, std::string_view content, unsigned mode);

// Appends one line and syncs it; creates the file with mode 0600 when it is missing.
Result<Done> append_line(const std::filesystem::path& path, std::string_view line);

}  // namespace murmelo
