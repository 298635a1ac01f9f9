/*
 * Keeps one running instance per user and application id. A file lock decides which process that
 * is, and a Unix socket beside it receives the arguments and working directory of later launches
 * as JSON. The sender closes its writing side to mark the end of the message; the receiver reads
 * up to there, answers with one byte and then runs its callback on the GLib main loop. The lock
 * and the listening socket live as long as the returned instance object.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <glib-unix.h>
#include <glib.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "base/posix/unique_fd.h"

namespace murmelo::platform {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxHandOverBytes = 256 * 1024;
// The primary binds its socket right after taking the lock; a launch that lost the race waits this long for it,
// and as long again for the acknowledgement.
constexpr auto kConnectPatience = std::chrono::seconds(3);
// Seconds and microseconds. As a socket timeout it limits each blocking send or receive, not the
// whole exchange.
constexpr timeval kAnswerPatience{3, 0};
constexpr char kNoAnswerText[] = "another instance is running but does not answer";

// Reads errno, so call it straight after the failed call, before anything else can change it.
std::string system_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// $XDG_RUNTIME_DIR, else a private folder of this user under /tmp that nobody else may own or reach.
Result<fs::path> runtime_folder() {
  // An empty or relative value is ignored and the fallback folder is used.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
    return fs::path(runtime);
  }
  const fs::path folder = fs::temp_directory_path() / ("murmelo-" + std::to_string(::getuid()));
  // A folder that already exists is accepted here and judged by the checks below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(system_error(folder.c_str()));
  struct stat info{};
  // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
  // test. For the mode, 0700 & 0077 is 0 and passes, while 0755 & 0077 is 0055 and is refused.
  if (::lstat(folder.c_str(), &info) != 0) return fail(system_error(folder.c_str()));
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 0077) != 0) {
    return fail(folder.string() + ": not a private folder of this user");
  }
  return folder;
}

Result<sockaddr_un> socket_address(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The comparison is >= to leave room for the terminating zero: with Linux's 108-byte field the
  // longest path is 107 bytes.
  if (path.native().size() >= sizeof(address.sun_path)) return fail(path.string() + ": path too long for a socket");
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  return address;
}

// A send may take only part of the bytes, so the rest is sent in further turns. MSG_NOSIGNAL turns
// a closed peer into an error instead of a SIGPIPE that would end the process.
Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return fail(system_error("single instance: send"));
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return done();
}

// Retries a refused or missing socket every 50 ms until the deadline, with a fresh socket for each
// attempt. Once connected there is no retry: a failed send or a missing acknowledgement is final.
Status hand_over(const sockaddr_un& address, const SecondLaunch& self) {
  const nlohmann::json message{{"args", self.arguments}, {"cwd", self.working_directory}};
  const auto deadline = std::chrono::steady_clock::now() + kConnectPatience;
  while (true) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return fail(system_error("single instance: socket"));
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
      // An instance whose event loop hangs accepts nothing: the kernel's backlog takes the connection all the same.
      ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &kAnswerPatience, sizeof(kAnswerPatience));
      ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &kAnswerPatience, sizeof(kAnswerPatience));
      // Arguments and paths may hold bytes that are not UTF-8. The default error handler would
      // throw on them; this one puts replacement characters in their place.
      auto sent = write_all(fd.get(), message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      if (!sent) return fail(kInstanceDoesNotAnswer, kNoAnswerText);
      ::shutdown(fd.get(), SHUT_WR);
      char ack = 0;
      // Wait until the running instance has read everything, so the hand-over is complete when this launch ends.
      ssize_t got;
      while ((got = ::recv(fd.get(), &ack, 1, 0)) < 0 && errno == EINTR) {
      }
      // Zero means the peer closed without acknowledging and a negative value covers the timeout;
      // both count as no answer.
      return got == 1 ? done() : fail(kInstanceDoesNotAnswer, kNoAnswerText);
    }
    if (std::chrono::steady_clock::now() > deadline) return fail(kInstanceDoesNotAnswer, kNoAnswerText);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

class UnixSocketInstance final : public SingleInstance {
 public:
  UnixSocketInstance(UniqueFd lock, UniqueFd listener) : lock_(std::move(lock)), listener_(std::move(listener)) {}
  // The watch holds a bare pointer to this object, so it must go before the object does.
  ~UnixSocketInstance() override {
    if (watch_ != 0) g_source_remove(watch_);
  }

  // Call it once, as `watch_` remembers a single source. Launches that connect earlier wait in the
  // listen queue and get no acknowledgement until the main loop runs this watch.
  void on_second_launch(std::function<void(SecondLaunch)> callback) override {
    callback_ = std::move(callback);
    watch_ = g_unix_fd_add(listener_.get(), G_IO_IN, +[](int, GIOCondition, gpointer self) -> gboolean {
      static_cast<UnixSocketInstance*>(self)->accept_one();
      return G_SOURCE_CONTINUE;
    }, this);
  }

 private:
  // Runs inside the main loop's dispatch, so a slow sender holds up the loop; the receive timeout
  // and the size limit bound each wait and the memory used.
  void accept_one() {
    UniqueFd peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!peer) return;
    // Only this user's own launches may show the capsule.
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        credentials.uid != ::getuid()) {
      log_line("[single-instance]", "hand-over from another user refused");
      return;
    }
    timeval timeout{2, 0};
    ::setsockopt(peer.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    std::string bytes;
    char buffer[4096];
    // Tested before each read, so the text can pass the limit by at most one buffer: 262144 + 4096
    // bytes.
    while (bytes.size() <= kMaxHandOverBytes) {
      const ssize_t got = ::recv(peer.get(), buffer, sizeof(buffer), 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::send(peer.get(), "1", 1, MSG_NOSIGNAL);
    SecondLaunch launch;
    // With exceptions off, bad JSON gives a discarded value that is not an object. The callback
    // then still runs, with no arguments and no directory; fields of the wrong type are skipped
    // likewise.
    const auto message = nlohmann::json::parse(bytes, nullptr, false);
    if (message.is_object()) {
      if (auto cwd = message.find("cwd"); cwd != message.end() && cwd->is_string()) launch.working_directory = *cwd;
      if (auto args = message.find("args"); args != message.end() && args->is_array()) {
        for (const auto& arg : *args) {
          if (arg.is_string()) launch.arguments.push_back(arg);
        }
      }
    }
    if (callback_) callback_(std::move(launch));
  }

  // Never read, but closing this descriptor would release the lock and let another process become
  // the instance.
  UniqueFd lock_;
  UniqueFd listener_;
  std::function<void(SecondLaunch)> callback_;
  guint watch_ = 0;
};

struct InstancePaths {
  fs::path lock;
  sockaddr_un address;
};

Result<InstancePaths> instance_paths(const std::string& app_id) {
  auto folder = runtime_folder();
  if (!folder) return fail(folder.error());
  auto address = socket_address(folder.value() / (app_id + ".sock"));
  if (!address) return fail(address.error());
  return InstancePaths{folder.value() / (app_id + ".lock"), address.value()};
}

}  // namespace

Result<bool> hand_over_to_running_instance(const std::string& app_id, const SecondLaunch& self) {
  auto paths = instance_paths(app_id);
  if (!paths) return fail(paths.error());
  // Opened without O_CREAT, so asking leaves no file behind; a missing file means no instance has
  // claimed this id here.
  UniqueFd lock(::open(paths.value().lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!lock) {
    if (errno == ENOENT) return false;
    return fail(system_error(paths.value().lock.c_str()));
  }
  // A lock nobody holds means no instance; the shared lock taken to find out ends with the descriptor.
  if (::flock(lock.get(), LOCK_SH | LOCK_NB) == 0) return false;
  if (errno != EWOULDBLOCK) return fail(system_error("single instance: lock"));
  auto handed = hand_over(paths.value().address, self);
  if (!handed) return handed.failure();
  return true;
}

// The order matters: only the lock's holder may unlink the socket path, or a running instance
// would lose its socket. An empty claim means the launch was handed over.
Result<InstanceClaim> claim_single_instance(const std::string& app_id, const SecondLaunch& self) {
  auto paths = instance_paths(app_id);
  if (!paths) return fail(paths.error());
  const sockaddr_un& address = paths.value().address;
  const fs::path socket_path = address.sun_path;

  // Whoever holds the lock is the running instance; the kernel drops the lock when that process ends, so a
  // crashed instance never blocks the next start.
  const fs::path& lock_path = paths.value().lock;
  // The lock file is left in place on exit. Deleting it could let two processes lock different
  // files under the same name.
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return fail(system_error(lock_path.c_str()));
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return fail(system_error("single instance: lock"));
    auto handed = hand_over(address, self);
    if (!handed) return handed.failure();
    return InstanceClaim{};
  }

  ::unlink(socket_path.c_str());  // left by an instance that crashed
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener) return fail(system_error("single instance: socket"));
  // The socket file takes its permissions from the umask, so this makes it the owner's alone. The
  // mask belongs to the whole process and is put back at once.
  const mode_t old_mask = ::umask(0077);
  const int bound = ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(sockaddr_un));
  ::umask(old_mask);
  if (bound != 0) return fail(system_error(socket_path.c_str()));
  // A launch that connects between bind and listen is refused, which the retries in hand_over()
  // absorb.
  if (::listen(listener.get(), 8) != 0) return fail(system_error("single instance: listen"));
  return InstanceClaim{std::make_unique<UnixSocketInstance>(std::move(lock), std::move(listener))};
}

}  // namespace murmelo::platform
