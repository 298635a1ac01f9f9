#include "platform/linux/aes_gcm_vault.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <mutex>

namespace murmelo::platform {
namespace {

constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }
unsigned char* bytes_of(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

class AesGcmVault final : public CredentialVault {
 public:
  explicit AesGcmVault(VaultKeySource key_source) : key_source_(std::move(key_source)) {}

  Result<std::string> seal(std::string_view clear) override {
    auto key = this->key();
    if (!key) return fail(key.error());
    std::string out(kNonceSize + clear.size() + kTagSize, '\0');
    if (RAND_bytes(bytes_of(out), kNonceSize) != 1) return fail("no random bytes for the nonce");
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    const bool sealed =
        context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.value().data(), bytes_of(out)) == 1 &&
        EVP_EncryptUpdate(context.get(), bytes_of(out) + kNonceSize, &length, bytes_of(clear),
                          static_cast<int>(clear.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), bytes_of(out) + kNonceSize + length, &length) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                            bytes_of(out) + kNonceSize + clear.size()) == 1;
    if (!sealed) return fail("AES-GCM encryption failed");
    return out;
  }

  std::optional<std::string> open(std::string_view sealed) override {
    if (sealed.size() < kNonceSize + kTagSize) return std::nullopt;
    auto key = this->key();
    if (!key) return std::nullopt;
    const size_t text_size = sealed.size() - kNonceSize - kTagSize;
    std::string clear(text_size, '\0');
    std::string tag(sealed.substr(kNonceSize + text_size));
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    const bool opened =
        context &&
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.value().data(), bytes_of(sealed)) == 1 &&
        EVP_DecryptUpdate(context.get(), bytes_of(clear), &length, bytes_of(sealed) + kNonceSize,
                          static_cast<int>(text_size)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(context.get(), bytes_of(clear) + length, &length) == 1;
    if (!opened) return std::nullopt;
    return clear;
  }

 private:
  Result<VaultKey> key() {
    std::lock_guard guard(lock_);
    if (!cached_) {
      auto fetched = key_source_();
      if (!fetched) return fetched;
      cached_ = fetched.value();
    }
    return *cached_;
  }

  VaultKeySource key_source_;
  std::mutex lock_;
  std::optional<VaultKey> cached_;
};

}  // namespace

std::unique_ptr<CredentialVault> make_aes_gcm_vault(VaultKeySource key_source) {
  return std::make_unique<AesGcmVault>(std::move(key_source));
}

}  // namespace murmelo::platform
