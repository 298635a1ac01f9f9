// A vault key kept in an owner-only file, made atomically on first use so that two starts never disagree.
#pragma once

#include <filesystem>

#include "platform/linux/aes_gcm_vault.h"

namespace murmelo::platform {

Result<VaultKey> load_or_create_key_file(const std::filesystem::path& key_file);

}  // namespace murmelo::platform
