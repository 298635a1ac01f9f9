// The two credential settings never reach settings.json in clear: a CredentialVault turns them into an opaque
// text that only this user on this machine can turn back. The marker prefix tells a protected value apart from a
// clear one written by an earlier version, which is still handed back as it stands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace murmelo {

inline constexpr std::string_view kProtectedPrefix = "protected:v1:";

bool is_protected_key(std::string_view key);
bool is_protected_text(std::string_view stored);

class CredentialVault {
 public:
  virtual ~CredentialVault() = default;
  // Opaque bytes for `clear`, or why they could not be made.
  virtual Result<std::string> seal(std::string_view clear) = 0;
  // The clear text, or nothing when the bytes were not sealed by this vault (another user, another machine, damage).
  virtual std::optional<std::string> open(std::string_view sealed) = 0;
};

// What goes into the file for a protected key: the marker plus base64 of the sealed bytes. The empty text stays
// empty: it reveals nothing and means "absent" to the page anyway.
Result<std::string> protect_value(CredentialVault& vault, std::string_view clear);
// The clear text for what the file holds: unmarked values as they stand, marked ones through the vault.
std::optional<std::string> unprotect_value(CredentialVault& vault, std::string_view stored);

}  // namespace murmelo
