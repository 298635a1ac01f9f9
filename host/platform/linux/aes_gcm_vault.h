// AES-256-GCM sealing under one 32-byte key: nonce (12 bytes) + ciphertext + tag (16 bytes). Where the key comes
// from is the caller's business (a key file, the Secret Service).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/protected_value.h"

namespace murmelo::platform {

using VaultKey = std::array<uint8_t, 32>;
// Yields the key, creating it on first use; an error text when it can be neither read nor made.
using VaultKeySource = std::function<Result<VaultKey>()>;

std::unique_ptr<CredentialVault> make_aes_gcm_vault(VaultKeySource key_source);

}  // namespace murmelo::platform
