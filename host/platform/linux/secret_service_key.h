// The vault key held in the desktop's Secret Service (GNOME Keyring, KWallet's bridge, KeePassXC ...).
#pragma once

#include <filesystem>

#include "platform/linux/aes_gcm_vault.h"

namespace murmelo::platform {

// True when a Secret Service runs on the session bus or the bus can start one.
bool secret_service_answers();

// The key stored in the Secret Service. When there is none yet, the key of `legacy_key_file` (when that file
// exists) or a new random key is stored there first; a key file whose key has moved is removed.
Result<VaultKey> load_or_create_secret_service_key(const std::filesystem::path& legacy_key_file);

}  // namespace murmelo::platform
