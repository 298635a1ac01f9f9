#include "common/secret_file.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/atomic_file.h"
#include "common/crypto.h"

namespace murmelo::server {
namespace {

constexpr std::size_t kMinimumKeyBytes = 32;

Status create_secret(const std::filesystem::path& path) {
  if (path.has_parent_path()) {
    std::error_code error;
    if (std::filesystem::create_directories(path.parent_path(), error)) {
      std::filesystem::permissions(path.parent_path(), std::filesystem::perms::owner_all, error);
    }
    if (error) return fail("cannot create " + path.parent_path().string() + ": " + error.message());
  }
  // When two starts race, exactly one key is created and both read it; a kill mid-write leaves no short key.
  const auto created = create_file_atomically(path, random_hex(kMinimumKeyBytes));
  if (!created.ok()) return fail(created.error());
  return done();
}

}  // namespace

Result<std::string> read_secret_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read the secret file " + path.string());
  std::string secret((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!secret.empty() && std::strchr(" \t\r\n", secret.back()) != nullptr) secret.pop_back();
  if (secret.empty()) return fail("the secret file " + path.string() + " is empty");
  return secret;
}

Result<std::string> read_jwt_secret(const std::filesystem::path& path) {
  auto key = read_secret_text(path);
  if (key.ok() && key.value().size() < kMinimumKeyBytes) {
    return fail("the JWT secret in " + path.string() + " is shorter than 32 bytes");
  }
  return key;
}

Result<std::string> read_or_create_jwt_secret(const std::filesystem::path& path) {
  if (const auto created = create_secret(path); !created.ok()) return fail(created.error());
  return read_jwt_secret(path);
}

}  // namespace murmelo::server
