#include "common/secret_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/posix/unique_fd.h"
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
  // O_EXCL: when two starts race, exactly one writes the key and the other reads it.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd) {
    if (errno == EEXIST) return done();
    return fail("cannot create " + path.string() + ": " + std::strerror(errno));
  }
  const std::string key = random_hex(kMinimumKeyBytes);
  if (::write(fd.get(), key.data(), key.size()) != static_cast<ssize_t>(key.size()) || ::fsync(fd.get()) != 0) {
    return fail("cannot write " + path.string() + ": " + std::strerror(errno));
  }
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
