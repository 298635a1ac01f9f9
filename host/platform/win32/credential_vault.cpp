// DPAPI in user scope: only this Windows user on this machine can open what it sealed. The key-file vault adds
// the file's random bytes as DPAPI's extra entropy, so a blob also needs that file to open.
#include "platform/credential_vault.h"

#include <windows.h>
#include <dpapi.h>
#include <wincrypt.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>

#include "base/atomic_file.h"
#include "base/win32/wide_text.h"

namespace murmelo::platform {
namespace {

// Both factories at the end build the same DpapiVault and differ only in the function that
// supplies its entropy. seal and open call that function anew each time, wrap their bytes in blobs
// that borrow the memory instead of copying it, and leave DPAPI's output to take_blob. When the
// entropy cannot be had, seal passes the error on, while open returns nothing, just as it does for
// a blob DPAPI refuses.
DATA_BLOB blob_of(std::string_view bytes) {
  return {static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

// Takes the system's output blob and frees it.
std::string take_blob(DATA_BLOB& blob) {
  std::string bytes(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
  // Wiped before it is freed, because after open this block holds the clear text.
  SecureZeroMemory(blob.pbData, blob.cbData);
  LocalFree(blob.pbData);
  return bytes;
}

class DpapiVault : public CredentialVault {
 public:
  explicit DpapiVault(std::function<Result<std::string>()> entropy) : entropy_(std::move(entropy)) {}

  Result<std::string> seal(std::string_view clear) override {
    auto entropy = entropy_();
    if (!entropy) return fail(entropy.error());
    DATA_BLOB input = blob_of(clear);
    DATA_BLOB extra = blob_of(entropy.value());
    DATA_BLOB output{};
    // Empty entropy is passed as null, meaning none. With UI forbidden, a call that would need a
    // prompt fails instead.
    if (!CryptProtectData(&input, nullptr, entropy.value().empty() ? nullptr : &extra, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &output))
      return fail("DPAPI: " + describe_system_error(GetLastError()));
    return take_blob(output);
  }

  std::optional<std::string> open(std::string_view sealed) override {
    auto entropy = entropy_();
    if (!entropy) return std::nullopt;
    DATA_BLOB input = blob_of(sealed);
    DATA_BLOB extra = blob_of(entropy.value());
    DATA_BLOB output{};
    if (!CryptUnprotectData(&input, nullptr, entropy.value().empty() ? nullptr : &extra, nullptr, nullptr,
                            CRYPTPROTECT_UI_FORBIDDEN, &output))
      return std::nullopt;
    return take_blob(output);
  }

 private:
  std::function<Result<std::string>()> entropy_;
};

Result<std::string> load_or_create_entropy(const std::filesystem::path& key_file) {
  constexpr size_t kKeySize = 32;
  std::error_code error;
  if (std::filesystem::exists(key_file, error)) {
    std::ifstream in(key_file, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file of another length is an error and is not replaced: a new key could not open what the
    // old one sealed.
    if (bytes.size() == kKeySize) return bytes;
    return fail("the credential key " + key_file.string() + " is damaged");
  }
  std::filesystem::create_directories(key_file.parent_path(), error);
  std::random_device random;
  std::string key(kKeySize, '\0');
  for (char& byte : key) byte = static_cast<char>(random() & 0xff);
  // The key is returned only once it is stored, so nothing gets sealed with bytes that are then
  // lost.
  if (auto written = replace_file_atomically(key_file, key); !written) return fail(written.error());
  return key;
}

}  // namespace

std::unique_ptr<CredentialVault> make_user_credential_vault() {
  return std::make_unique<DpapiVault>([]() -> Result<std::string> { return std::string(); });
}

std::unique_ptr<CredentialVault> make_key_file_vault(const std::filesystem::path& key_file) {
  // The path is captured by value because the vault outlives this call. The file is read or
  // created at the first seal or open, not here.
  return std::make_unique<DpapiVault>([key_file] { return load_or_create_entropy(key_file); });
}

}  // namespace murmelo::platform
