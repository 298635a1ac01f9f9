#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <set>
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

bool process_is_gone(std::string_view pid_text) {
  int pid = 0;
  const auto [end, error] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
  if (error != std::errc{} || end == pid_text.data() || pid <= 0 || pid == ::getpid()) return false;
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// A process killed between writing its temporary file and the rename leaves that file behind. The first
// replacement of a target in this process removes those of processes that no longer run, so that kills do not
// pile files up beside settings.json; a temporary of a live process is never touched.
void remove_stale_temporaries(const std::filesystem::path& target) {
  static std::mutex lock;
  static std::set<std::filesystem::path> swept;
  {
    std::lock_guard guard(lock);
    if (!swept.insert(target).second) return;
  }
  const std::string prefix = target.filename().string() + ".tmp-";
  std::error_code error;
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const std::string_view rest = std::string_view(name).substr(prefix.size());
    if (process_is_gone(rest.substr(0, rest.find('-')))) std::filesystem::remove(entry.path(), error);
  }
}

}  // namespace

Status replace_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  remove_stale_temporaries(target);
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
