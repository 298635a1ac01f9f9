#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/linux/unique_fd.h"

namespace murmelo::platform {
namespace {

std::string describe(const std::string& what, const std::filesystem::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

Status replace_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path temp =
      target.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd) return fail(describe("cannot create", temp));
  if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0) {
    auto error = fail(describe("cannot write", temp));
    ::unlink(temp.c_str());
    return error;
  }
  fd.reset();
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    auto error = fail(describe("cannot replace", target));
    ::unlink(temp.c_str());
    return error;
  }
  // The rename itself must reach the disk too, or a crash could bring the old name back.
  UniqueFd folder(::open(target.parent_path().empty() ? "." : target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) ::fsync(folder.get());
  return done();
}

}  // namespace murmelo::platform
