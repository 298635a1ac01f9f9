/*
 * Reads a vault key from a file that only its owner may access, creating the file first if it is
 * absent. A new key is written in full under a temporary name and then hard-linked to the final
 * one, so the final name never shows a half-written key. The key returned is the one read back
 * from the file, even right after creating it.
 */
#include "platform/linux/key_file.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/posix/unique_fd.h"

namespace murmelo::platform {
namespace {

std::string describe(const std::string& what, const std::filesystem::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

Result<VaultKey> read_key(const std::filesystem::path& key_file) {
  // O_NOFOLLOW makes a symbolic link at this path an error, and the checks below use the open
  // descriptor, so they apply to the very file that is read.
  UniqueFd fd(::open(key_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return fail(describe("cannot open the key file", key_file));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(describe("cannot read the key file", key_file));
  // 077 covers all group and other permission bits: mode 0600 passes, while 0640 leaves 040 and is
  // refused.
  if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    return fail("the key file " + key_file.string() + " is not private to this user");
  }
  VaultKey key{};
  size_t got = 0;
  while (got < key.size()) {
    const ssize_t n = ::read(fd.get(), key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 bytes means the file ends before the key is full.
    if (n <= 0) return fail("the key file " + key_file.string() + " is damaged");
    got += static_cast<size_t>(n);
  }
  return key;
}

Status write_new_key(const std::filesystem::path& key_file) {
  VaultKey key{};
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return fail("no random bytes for the key");
  const std::filesystem::path temp = key_file.string() + ".new-" + std::to_string(::getpid());
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return fail(describe("cannot create", temp));
  const bool written = ::write(fd.get(), key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd.get()) == 0;
  fd.reset();
  // link() refuses to replace: when another start made a key first, that key wins and ours is dropped.
  const bool linked = written && (::link(temp.c_str(), key_file.c_str()) == 0 || errno == EEXIST);
  // Composed before unlink(), which could overwrite errno.
  const auto error = describe("cannot store the key in", key_file);
  ::unlink(temp.c_str());
  if (!linked) return fail(error);
  return done();
}

}  // namespace

Result<VaultKey> load_or_create_key_file(const std::filesystem::path& key_file) {
  std::error_code error;
  std::filesystem::create_directories(key_file.parent_path(), error);
  ::chmod(key_file.parent_path().c_str(), 0700);
  if (!std::filesystem::exists(key_file, error)) {
    if (auto made = write_new_key(key_file); !made) return fail(made.error());
  }
  return read_key(key_file);
}

}  // namespace murmelo::platform
