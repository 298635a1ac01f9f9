#pragma once
// Follows a request's head (request line and header lines) byte by byte as the library reads it, and finds what
// HTTP/1.1 says a server must refuse rather than guess at: a line not ended by CR LF, a bare CR or a NUL, a header
// line folded onto the one before, white space before a colon, a name that is no token, a control byte in a value,
// and a request without exactly one Host. The library would drop or keep such lines silently, and another server
// in front of ours could read the same bytes as other headers.
#include <cstddef>
#include <optional>
#include <string>

#include "common/request_framing.h"

namespace murmelo::server {

class RequestHeadCheck {
 public:
  // Takes bytes of the head in order, up to and including its empty last line.
  void take(const char* data, std::size_t size);

  // True once the empty line that ends the head has passed (whether or not the head was refused).
  bool done() const { return done_; }
  // Why the head is refused, from the first line found wrong; nothing while it is sound.
  const std::optional<FramingRefusal>& refusal() const { return refusal_; }

 private:
  void end_line();
  void check_request_line();
  void check_header_line();
  void refuse(std::string message);

  std::string line_;
  bool request_line_seen_ = false;
  bool needs_host_ = false;
  std::size_t hosts_ = 0;
  bool done_ = false;
  std::optional<FramingRefusal> refusal_;
};

}  // namespace murmelo::server
