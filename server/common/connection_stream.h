#pragma once
// One client connection as the library's Stream: buffered reads that keep the bytes of pipelined requests for
// the next one, each phase bounded in time (the head by a deadline, a body and an answer by a minimum rate), the
// head bounded in size and the body bounded by its framing and its size limit.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include <httplib.h>

#include "base/posix/unique_fd.h"
#include "common/chunk_framing.h"
#include "common/front_limits.h"
#include "common/request_framing.h"
#include "common/request_head_check.h"

namespace murmelo::server {

class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(UniqueFd socket, const FrontLimits& limits);

  // Waits up to the idle timeout for the next request's first byte; false when none comes or the peer is gone.
  bool wait_for_request();
  // Starts the head phase of a request: from here the head deadline runs.
  void begin_head();
  // Ends the head: reads from here on are the body, as framed, up to max_body_bytes of payload.
  void begin_body(const BodyFraming& framing, std::uint64_t max_body_bytes);
  void limit_body(std::uint64_t max_body_bytes) { max_body_bytes_ = max_body_bytes; }

  // True when the body was read to its end, so the connection may carry another request.
  bool body_complete() const;
  // 0, or the status that describes why a read was refused: 408 too slow, 413 body too large, 431 head too large,
  // 400 a head or chunk framing HTTP refuses.
  int cut_off_status() const { return cut_off_status_; }
  // What was wrong with the request's bytes when that says more than the status; else empty.
  const std::string& cut_off_reason() const { return cut_off_reason_; }
  // Why the head just read is refused, when its last line was the one found wrong (a Host missing or doubled):
  // the library then reads no further, so only the routing layer can answer it.
  const std::optional<FramingRefusal>& head_refusal() const { return head_check_.refusal(); }
  std::uint64_t body_bytes_read() const { return body_read_; }
  int fd() const { return socket_.get(); }
  // Ends the sending side and reads and drops what the client still sends, until it closes or `limit` passes:
  // closing a socket with unread bytes resets the connection, and a client still sending a refused body would
  // then lose the answer that explains the refusal.
  void drain_before_close(std::chrono::milliseconds limit);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return socket_.get(); }

 private:
  using Clock = std::chrono::steady_clock;
  enum class Phase { head, body };

  ssize_t read_head(char* ptr, std::size_t size);
  ssize_t read_body(char* ptr, std::size_t size);
  // Hands out up to `size` buffered bytes, receiving more first when none are buffered; -1 past `deadline`.
  ssize_t take_buffered(char* ptr, std::size_t size, Clock::time_point deadline);
  Clock::time_point rate_deadline(Clock::time_point start, std::uint64_t bytes) const;
  ssize_t cut_off(int status, std::string reason = {});

  UniqueFd socket_;
  const FrontLimits& limits_;
  std::string buffer_;
  std::size_t buffer_start_ = 0;
  Phase phase_ = Phase::head;
  Clock::time_point phase_start_;
  std::size_t head_read_ = 0;
  RequestHeadCheck head_check_;
  BodyFraming framing_ = NoBody{};
  ChunkFraming chunks_;
  std::uint64_t body_read_ = 0;
  std::uint64_t max_body_bytes_ = 0;
  int cut_off_status_ = 0;
  std::string cut_off_reason_;
  bool write_failed_ = false;
};

}  // namespace murmelo::server
