#include "platform/credential_vault.h"

#include "platform/app_paths.h"
#include "platform/linux/aes_gcm_vault.h"
#include "platform/linux/key_file.h"
#include "platform/linux/secret_service_key.h"

namespace murmelo::platform {

std::unique_ptr<CredentialVault> make_key_file_vault(const std::filesystem::path& key_file) {
  return make_aes_gcm_vault([key_file] { return load_or_create_key_file(key_file); });
}

std::unique_ptr<CredentialVault> make_user_credential_vault() {
  // Never beside settings.json: a copied settings file must not carry the key that opens it.
  return make_aes_gcm_vault([]() -> Result<VaultKey> {
    auto folder = data_folder();
    if (!folder) return fail("no data folder for the credential key (HOME is not set)");
    const auto key_file = *folder / "credential.key";
    // The desktop's keyring when there is one; a keyring that refuses (locked, no prompt possible) leaves the key
    // in the owner-only file rather than the credentials unusable.
    if (secret_service_answers()) {
      if (auto key = load_or_create_secret_service_key(key_file)) return key;
    }
    return load_or_create_key_file(key_file);
  });
}

}  // namespace murmelo::platform
