// The per-user credential vault that protects sb_access and sb_refresh at rest.
#pragma once

#include <filesystem>
#include <memory>

#include "core/protected_value.h"

namespace murmelo::platform {

// The vault of the signed-in desktop user.
std::unique_ptr<CredentialVault> make_user_credential_vault();
// A vault whose key lives in `key_file` (created owner-only on first use); tests point it at a temp folder.
std::unique_ptr<CredentialVault> make_key_file_vault(const std::filesystem::path& key_file);

}  // namespace murmelo::platform
