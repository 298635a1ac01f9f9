#include "common/connection_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace murmelo::server {
namespace {

constexpr std::size_t kReceiveBytes = 16 * 1024;
constexpr ssize_t kTimedOut = -2;

// Waits until the socket is ready for `events` or the deadline passes; false on the deadline.
bool wait_ready(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // the next call on the socket reports the error
  }
}

void address_of(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

}  // namespace

ConnectionStream::ConnectionStream(UniqueFd socket, const FrontLimits& limits)
    : socket_(std::move(socket)), limits_(limits), phase_start_(Clock::now()) {}

bool ConnectionStream::wait_for_request() {
  if (buffer_start_ < buffer_.size()) return true;
  return wait_ready(socket_.get(), POLLIN, Clock::now() + limits_.idle_timeout);
}

void ConnectionStream::begin_head() {
  phase_ = Phase::head;
  phase_start_ = Clock::now();
  head_read_ = 0;
  head_check_ = RequestHeadCheck{};
  framing_ = NoBody{};
  body_read_ = 0;
  cut_off_status_ = 0;
  cut_off_reason_.clear();
}

void ConnectionStream::begin_body(const BodyFraming& framing, std::uint64_t max_body_bytes) {
  phase_ = Phase::body;
  phase_start_ = Clock::now();
  framing_ = framing;
  chunks_ = ChunkFraming{};
  body_read_ = 0;
  max_body_bytes_ = max_body_bytes;
}

bool ConnectionStream::body_complete() const {
  if (cut_off_status_ != 0) return false;
  if (const auto* length = std::get_if<LengthBody>(&framing_)) return body_read_ == length->length;
  if (std::holds_alternative<ChunkedBody>(framing_)) return chunks_.state() == ChunkFraming::State::done;
  return true;
}

bool ConnectionStream::is_readable() const { return cut_off_status_ == 0; }

bool ConnectionStream::is_writable() const { return !write_failed_; }

ssize_t ConnectionStream::read(char* ptr, size_t size) {
  if (cut_off_status_ != 0) return -1;
  return phase_ == Phase::head ? read_head(ptr, size) : read_body(ptr, size);
}

ssize_t ConnectionStream::read_head(char* ptr, std::size_t size) {
  // The library goes on reading past a line it drops; the next read after a wrong line ends the head instead.
  if (const auto& refusal = head_check_.refusal()) return cut_off(refusal->status, refusal->message);
  if (head_read_ >= limits_.max_head_bytes) return cut_off(431);
  const ssize_t got =
      take_buffered(ptr, std::min(size, limits_.max_head_bytes - head_read_), phase_start_ + limits_.head_timeout);
  if (got == kTimedOut) return cut_off(408);
  if (got > 0) {
    head_read_ += static_cast<std::size_t>(got);
    head_check_.take(ptr, static_cast<std::size_t>(got));
  }
  return got;
}

ssize_t ConnectionStream::read_body(char* ptr, std::size_t size) {
  std::uint64_t allowed = 0;
  if (const auto* length = std::get_if<LengthBody>(&framing_)) {
    if (length->length > max_body_bytes_) return cut_off(413);
    allowed = length->length - body_read_;
  } else if (std::holds_alternative<ChunkedBody>(framing_)) {
    allowed = chunks_.readable_without_overrun();
  }
  if (allowed == 0) return 0;
  const ssize_t got = take_buffered(ptr, static_cast<std::size_t>(std::min<std::uint64_t>(size, allowed)),
                                    rate_deadline(phase_start_, body_read_));
  if (got == kTimedOut) return cut_off(408);
  if (got <= 0) return got;
  body_read_ += static_cast<std::uint64_t>(got);
  if (std::holds_alternative<ChunkedBody>(framing_)) {
    chunks_.take(ptr, static_cast<std::size_t>(got));
    if (chunks_.state() == ChunkFraming::State::broken) return cut_off(400, "The chunked body's framing is broken");
    // Refused as soon as a chunk announces more than the limit allows, before its bytes are read.
    if (chunks_.announced_payload() > max_body_bytes_) return cut_off(413);
  }
  return got;
}

ssize_t ConnectionStream::take_buffered(char* ptr, std::size_t size, Clock::time_point deadline) {
  if (buffer_start_ == buffer_.size()) {
    buffer_.clear();
    buffer_start_ = 0;
    if (!wait_ready(socket_.get(), POLLIN, deadline)) return kTimedOut;
    char received[kReceiveBytes];
    ssize_t got = -1;
    do {
      got = ::recv(socket_.get(), received, sizeof received, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return take_buffered(ptr, size, deadline);
    if (got <= 0) return got;
    buffer_.assign(received, static_cast<std::size_t>(got));
  }
  const std::size_t count = std::min(size, buffer_.size() - buffer_start_);
  std::memcpy(ptr, buffer_.data() + buffer_start_, count);
  buffer_start_ += count;
  return static_cast<ssize_t>(count);
}

ConnectionStream::Clock::time_point ConnectionStream::rate_deadline(Clock::time_point start,
                                                                    std::uint64_t bytes) const {
  const auto earned = std::chrono::milliseconds(bytes * 1000 / std::max<std::size_t>(limits_.min_bytes_per_second, 1));
  return start + limits_.transfer_grace + earned;
}

ssize_t ConnectionStream::cut_off(int status, std::string reason) {
  cut_off_status_ = status;
  cut_off_reason_ = std::move(reason);
  return -1;
}

void ConnectionStream::drain_before_close(std::chrono::milliseconds limit) {
  if (::shutdown(socket_.get(), SHUT_WR) != 0) return;
  const auto deadline = Clock::now() + limit;
  char dropped[kReceiveBytes];
  while (wait_ready(socket_.get(), POLLIN, deadline)) {
    const ssize_t got = ::recv(socket_.get(), dropped, sizeof dropped, 0);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) return;
  }
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
  if (write_failed_) return -1;
  const auto deadline = rate_deadline(Clock::now(), size);
  std::size_t sent = 0;
  while (sent < size) {
    const ssize_t put = ::send(socket_.get(), ptr + sent, size - sent, MSG_NOSIGNAL);
    if (put > 0) {
      sent += static_cast<std::size_t>(put);
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(socket_.get(), POLLOUT, deadline)) {
      continue;
    } else {
      write_failed_ = true;
      return -1;
    }
  }
  return static_cast<ssize_t>(size);
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) == 0) address_of(address, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) == 0) address_of(address, ip, port);
}

}  // namespace murmelo::server
