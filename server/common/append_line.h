#pragma once
// One line added to a journal-like file (the sign-in codes' mail drop), on disk before the call returns.
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace murmelo::server {

// Appends one line and syncs it; creates the file with mode 0600 when it is missing.
Status append_line(const std::filesystem::path& path, std::string_view line);

}  // namespace murmelo::server
