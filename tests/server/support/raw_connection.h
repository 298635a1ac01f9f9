#pragma once
// A plain TCP connection to a service on loopback, for requests no HTTP client library would send: broken
// framing, pipelining, trickled bytes. Every wait has a time limit.
#include <chrono>
#include <string>
#include <vector>

#include "base/posix/unique_fd.h"

namespace murmelo::server::testing {

class RawConnection {
 public:
  // Connects to 127.0.0.1:port from `source` (any loopback address); throws when it cannot.
  explicit RawConnection(int port, const std::string& source = "127.0.0.1");

  // False when the service has closed the connection.
  bool send(const std::string& bytes);
  // Everything received until the service closes the connection or `limit` passes.
  std::string read_until_closed(std::chrono::milliseconds limit);
  // Waits for `text` to have been received; everything received so far.
  std::string read_until(const std::string& text, std::chrono::milliseconds limit);
  // True once the service has closed the connection (waiting at most `limit`); what it sent is dropped.
  bool closed_within(std::chrono::milliseconds limit);

 private:
  // Receives what arrives within `limit`; false when the service closed the connection.
  bool receive(std::chrono::milliseconds limit);

  UniqueFd socket_;
  std::string received_;
  bool closed_ = false;
};

// The status code of each answer in `answers`, in order.
std::vector<int> statuses(const std::string& answers);

}  // namespace murmelo::server::testing
