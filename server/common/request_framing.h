#pragma once
// How a request's body is delimited, decided from its headers before a byte of it is read. Headers that leave
// the body's end in doubt are refused, since a server and a proxy reading them differently would split one
// connection into different requests.
#include <cstdint>
#include <string>
#include <variant>

#include <httplib.h>

namespace murmelo::server {

struct NoBody {};
struct LengthBody {
  std::uint64_t length;
};
struct ChunkedBody {};
using BodyFraming = std::variant<NoBody, LengthBody, ChunkedBody>;

struct FramingRefusal {
  int status;
  std::string message;
};

// A request without Content-Length or chunking has no body (HTTP says so; reading until the client hangs up
// would hold the connection). Duplicate Content-Length values that agree are accepted.
std::variant<BodyFraming, FramingRefusal> body_framing(const httplib::Headers& headers);

}  // namespace murmelo::server
