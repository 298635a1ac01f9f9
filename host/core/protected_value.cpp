/*
 * Wraps credential texts for storage and unwraps them again, with a CredentialVault doing the
 * sealing and the marker prefix deciding whether the vault is needed on the way back.
 */
#include "core/protected_value.h"

#include "core/base64.h"

namespace murmelo {

bool is_protected_key(std::string_view key) { return key == "sb_access" || key == "sb_refresh"; }

bool is_protected_text(std::string_view stored) { return stored.starts_with(kProtectedPrefix); }

Result<std::string> protect_value(CredentialVault& vault, std::string_view clear) {
  if (clear.empty()) return std::string();
  auto sealed = vault.seal(clear);
  if (!sealed) return fail(sealed.error());
  return std::string(kProtectedPrefix) + base64_encode(sealed.value());
}

std::optional<std::string> unprotect_value(CredentialVault& vault, std::string_view stored) {
  if (!is_protected_text(stored)) return std::string(stored);
  auto bytes = base64_decode(stored.substr(kProtectedPrefix.size()));
  // Marked text that is not valid base64 reads as no value and never reaches the vault.
  if (!bytes) return std::nullopt;
  return vault.open(*bytes);
}

}  // namespace murmelo
