// Durable replacement of a whole file: a crash, a kill or a full disk at any moment leaves the old file or the
// new one, never a mix. The new file is readable by its owner only, since settings hold history and tokens.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace murmelo::platform {

Status replace_file_atomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace murmelo::platform
