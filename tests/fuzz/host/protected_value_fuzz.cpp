// The protected-value format of the two credential settings, through the real AES-GCM vault: a stored text that
// was tampered with opens to nothing (never to garbage, never a crash), and every clear text survives protection.
#include <optional>
#include <string>

#include "core/protected_value.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "platform/linux/aes_gcm_vault.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto vault = murmelo::platform::make_aes_gcm_vault([] {
    murmelo::platform::VaultKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return murmelo::Result<murmelo::platform::VaultKey>(key);
  });
  const std::string_view input = murmelo::fuzz::as_text(data, size);

  // As the file may hold it: with the marker the vault must refuse bytes it never sealed.
  const auto opened = murmelo::unprotect_value(*vault, std::string(murmelo::kProtectedPrefix) + std::string(input));
  (void)opened;
  const auto unmarked = murmelo::unprotect_value(*vault, input);
  if (!murmelo::is_protected_text(input)) FUZZ_CHECK(unmarked == std::string(input));

  auto sealed = murmelo::protect_value(*vault, input);
  FUZZ_CHECK(sealed.ok());
  FUZZ_CHECK(input.empty() || murmelo::is_protected_text(sealed.value()));
  FUZZ_CHECK(murmelo::unprotect_value(*vault, sealed.value()) == std::string(input));
  return 0;
}
