// Reading a whole file into memory. A folder in the file's place, or any failing read, is an error value: the
// standard stream buffer throws then instead of setting badbit, and the exception would end the program.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"

namespace murmelo {

// The file's bytes, or the system's description of what went wrong ("Is a directory", "No such file or directory").
Result<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace murmelo
