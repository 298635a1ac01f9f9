#pragma once
// The HS256 secret that both services share, kept in a file of its own and never built into a binary.
#include <filesystem>
#include <string>

#include "base/result.h"

namespace murmelo::server {

// A secret kept in a file, with trailing white space removed; an empty file is an error.
Result<std::string> read_secret_text(const std::filesystem::path& path);

// The key is the file's content with trailing white space removed; shorter than 32 bytes is refused.

Result<std::string> read_jwt_secret(const std::filesystem::path& path);

// Reads the secret, or creates the file first (mode 0600, folder 0700 when new) with 32 random bytes written as
// 64 hexadecimal characters.
Result<std::string> read_or_create_jwt_secret(const std::filesystem::path& path);

}  // namespace murmelo::server
