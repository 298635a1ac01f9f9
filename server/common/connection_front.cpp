#include "common/connection_front.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>

#include "base/log.h"
#include "common/connection_stream.h"
#include "common/current_request.h"

namespace murmelo::server {
namespace {

constexpr int kListenBacklog = 1024;
// After a request this large the freed body is handed back to the system instead of staying in the heap.
constexpr std::uint64_t kTrimAfterBodyBytes = 1024 * 1024;
// How long a client still sending a refused or unread body is given to take the answer and close.
constexpr std::chrono::milliseconds kDrainBeforeClose{2000};

// The library serves one request from a stream only through these protected members; reaching them through a
// derived name keeps every service's routes on a plain httplib::Server.
struct LibraryAccess : httplib::Server {
  static bool process(httplib::Server& server, httplib::Stream& stream, bool close_after, bool& client_closes,
                      const std::function<void(httplib::Request&)>& on_head) {
    return (server.*(&LibraryAccess::process_request))(stream, close_after, client_closes, on_head);
  }
  static std::size_t payload_limit(const httplib::Server& server) {
    return server.*(&LibraryAccess::payload_max_length_);
  }
};

std::string peer_address(const sockaddr_in& peer) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
  return text;
}

}  // namespace

ConnectionFront::ConnectionFront(httplib::Server& server, FrontLimits limits) : server_(server), limits_(limits) {
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read_.reset(ends[0]);
    wake_write_.reset(ends[1]);
  }
  const auto idle_seconds = std::chrono::duration_cast<std::chrono::seconds>(limits_.idle_timeout).count();
  server_.set_keep_alive_timeout(std::max<time_t>(1, static_cast<time_t>(idle_seconds)));
  server_.set_keep_alive_max_count(limits_.max_requests_per_connection);
}

ConnectionFront::~ConnectionFront() {
  stop();
  std::unique_lock lock(mutex_);
  connection_ended_.wait(lock, [this] { return open_sockets_.empty(); });
}

Result<int> ConnectionFront::bind(int port) {
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket) return fail(std::string("cannot create a socket: ") + std::strerror(errno));
  // Not SO_REUSEPORT: with it a second copy would share a busy port instead of failing.
  const int yes = 1;
  ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket.get(), kListenBacklog) != 0) {
    return fail(std::strerror(errno));
  }
  socklen_t length = sizeof address;
  ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length);
  listener_ = std::move(socket);
  return static_cast<int>(ntohs(address.sin_port));
}

bool ConnectionFront::run() {
  pollfd waits[2] = {{listener_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
  bool listening = true;
  while (!stopping_ && listening) {
    if (::poll(waits, 2, -1) < 0 && errno != EINTR) listening = false;
    if ((waits[0].revents & (POLLERR | POLLNVAL)) != 0) listening = false;
    if ((waits[0].revents & POLLIN) != 0 && !stopping_) accept_one();
  }
  stopping_ = true;
  listener_.reset();
  std::unique_lock lock(mutex_);
  // A shut-down read side ends idle and slow connections at once; requests being handled finish.
  for (const int socket : open_sockets_) ::shutdown(socket, SHUT_RD);
  connection_ended_.wait(lock, [this] { return open_sockets_.empty(); });
  return listening;
}

void ConnectionFront::stop() {
  stopping_ = true;
  if (wake_write_) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wake_write_.get(), &byte, 1);
  }
}

void ConnectionFront::accept_one() {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  UniqueFd socket(::accept4(listener_.get(), reinterpret_cast<sockaddr*>(&peer), &length,
                            SOCK_NONBLOCK | SOCK_CLOEXEC));
  if (!socket) return;
  // An answer goes out in several writes (head, body); without this the second waits for the client's delayed
  // acknowledgement of the first, some 40 ms on every request.
  const int yes = 1;
  ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  const std::string address = peer_address(peer);
  {
    const std::lock_guard lock(mutex_);
    if (open_sockets_.size() >= limits_.max_connections) {
      log_line("refused a connection from " + address + ": too many connections");
      return;
    }
    if (open_by_address_[address] >= limits_.max_connections_per_address) {
      log_line("refused a connection from " + address + ": too many connections from that address");
      return;
    }
    open_sockets_.insert(socket.get());
    ++open_by_address_[address];
  }
  const int fd = socket.get();
  try {
    std::thread([this, owned = std::make_shared<UniqueFd>(std::move(socket)), address]() mutable {
      serve(std::move(*owned), address);
    }).detach();
  } catch (const std::system_error& error) {
    log_line(std::string("cannot start a connection thread: ") + error.what());
    const std::lock_guard lock(mutex_);
    open_sockets_.erase(fd);
    if (--open_by_address_[address] == 0) open_by_address_.erase(address);
    // The socket closes with the thread object that was never started.
  }
}

void ConnectionFront::serve(UniqueFd socket, const std::string& address) {
  const int fd = socket.get();
  {
    ConnectionStream stream(std::move(socket), limits_);
    try {
      if (serve_requests(stream) && !stopping_) stream.drain_before_close(kDrainBeforeClose);
    } catch (const std::exception& error) {
      log_line(std::string("connection ended by an error: ") + error.what());
    }
    // Out of the open set before the socket closes, so that stop() never shuts down a reused descriptor.
    const std::lock_guard lock(mutex_);
    open_sockets_.erase(fd);
    if (--open_by_address_[address] == 0) open_by_address_.erase(address);
    // Notified under the lock: once a waiter sees the set empty it may destroy the front (on its stack), and this
    // detached thread must not touch the condition variable after that.
    connection_ended_.notify_all();
  }
}

bool ConnectionFront::serve_requests(ConnectionStream& stream) {
  const std::size_t default_body_limit = LibraryAccess::payload_limit(server_);
  for (std::size_t served = 0; served < limits_.max_requests_per_connection && !stopping_; ++served) {
    if (!stream.wait_for_request() || stopping_) return false;
    stream.begin_head();
    bool head_read = false;
    std::optional<FramingRefusal> refusal;
    const current_request::Scope scope(stream, refusal);
    const bool last = served + 1 == limits_.max_requests_per_connection;
    bool client_closes = false;
    const bool answered =
        LibraryAccess::process(server_, stream, last, client_closes, [&](httplib::Request& request) {
          head_read = true;
          auto framing = stream.head_refusal() ? std::variant<BodyFraming, FramingRefusal>(*stream.head_refusal())
                                               : body_framing(request.headers);
          if (auto* refused = std::get_if<FramingRefusal>(&framing)) {
            refusal = std::move(*refused);
            stream.begin_body(NoBody{}, 0);
          } else {
            stream.begin_body(std::get<BodyFraming>(framing), default_body_limit);
          }
        });
    if (stream.body_bytes_read() >= kTrimAfterBodyBytes) malloc_trim(0);
    // Whatever follows a body that was refused, cut off or left unread cannot be told apart from a new request.
    const bool input_left = answered && head_read && (refusal || !stream.body_complete());
    if (!answered || client_closes || !head_read || input_left) return input_left;
  }
  return false;
}

}  // namespace murmelo::server
