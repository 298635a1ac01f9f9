#include "base/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "base/posix/unique_fd.h"
#include "base/posix/write_all.h"
#include "base/stray_temporaries.h"

namespace murmelo {
namespace {

std::string describe(const std::string& what, const std::filesystem::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

bool process_is_gone(ProcessId process) {
  // A number beyond pid_t would turn negative and name a process group.
  if (process > static_cast<ProcessId>(std::numeric_limits<pid_t>::max())) return false;
  return ::kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH;
}

// The target's next temporary holding `bytes` on disk, readable by the owner only from its first byte; nothing is
// left behind when a step fails.
Result<std::filesystem::path> write_temporary_for(const std::filesystem::path& target, std::string_view bytes) {
  const auto own_process = static_cast<ProcessId>(::getpid());
  remove_stray_temporaries(target, own_process, process_is_gone);
  std::filesystem::path temp = next_temporary_for(target, own_process);
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd) return fail(describe("cannot create", temp));
  if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0) {
    auto error = fail(describe("cannot write", temp));
    ::unlink(temp.c_str());
    return error;
  }
  return temp;
}

// The new name must reach the disk too, or a crash could bring the old state of the folder back.
Status flush_folder_of(const std::filesystem::path& target) {
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  UniqueFd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_fd || ::fsync(folder_fd.get()) != 0) return fail(describe("cannot flush the folder", folder));
  return done();
}

}  // namespace

Status replace_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  const auto temp = write_temporary_for(target, bytes);
  if (!temp) return fail(temp.error());
  if (::rename(temp.value().c_str(), target.c_str()) != 0) {
    auto error = fail(describe("cannot replace", target));
    ::unlink(temp.value().c_str());
    return error;
  }
  return flush_folder_of(target);
}

Result<bool> create_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  const auto temp = write_temporary_for(target, bytes);
  if (!temp) return fail(temp.error());
  // A hard link, unlike a rename, refuses a name that exists: the file another writer made first stays.
  const bool linked = ::link(temp.value().c_str(), target.c_str()) == 0;
  const int link_error = errno;
  ::unlink(temp.value().c_str());
  if (!linked) {
    if (link_error == EEXIST) return false;
    errno = link_error;
    return fail(describe("cannot create", target));
  }
  if (auto flushed = flush_folder_of(target); !flushed) return fail(flushed.error());
  return true;
}

}  // namespace murmelo
