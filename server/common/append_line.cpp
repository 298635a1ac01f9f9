#include "common/append_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/posix/unique_fd.h"
#include "base/posix/write_all.h"

namespace murmelo::server {

Status append_line(const std::filesystem::path& path, std::string_view line) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (!fd) return fail("cannot open " + path.string() + ": " + std::strerror(errno));
  std::string text(line);
  text.push_back('\n');
  if (!write_all(fd.get(), text) || ::fsync(fd.get()) != 0) {
    return fail("cannot append to " + path.string() + ": " + std::strerror(errno));
  }
  return done();
}

}  // namespace murmelo::server
