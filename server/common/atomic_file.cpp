#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/unique_fd.h"

namespace murmelo {
namespace {

Failure os_failure(const std::string& what, const std::filesystem::path& path) {
  return Failure{what + " " + path.string() + ": " + std::strerror(errno)};
}

bool write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

Result<Done> write_file_atomically(const std::filesystem::path& path, std::string_view content, unsigned mode) {
  const std::filesystem::path temporary = path.string() + ".tmp";
  {
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (!fd) return os_failure("cannot create", temporary);
    if (!write_all(fd.get(), content) || ::fsync(fd.get()) != 0) {
      const Failure failure = os_failure("cannot write", temporary);
      ::unlink(temporary.c_str());
      return failure;
    }
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const Failure failure = os_failure("cannot replace", path);
    ::unlink(temporary.c_str());
    return failure;
  }
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  UniqueFd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_fd || ::fsync(folder_fd.get()) != 0) return os_failure("cannot sync the folder", folder);
  return Done{};
}

Result<Done> append_line(const std::filesystem::path& path, std::string_view line) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (!fd) return os_failure("cannot open", path);
  std::string text(line);
  text.push_back('\n');
  if (!write_all(fd.get(), text) || ::fsync(fd.get()) != 0) return os_failure("cannot append to", path);
  return Done{};
}

}  // namespace murmelo
