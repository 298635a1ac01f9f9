#pragma once
// What the connection front knows about the request this thread serves, for the routing layer: a framing it
// refused, the body's size limit (which a route may lower before the body is read), and whether the body was
// cut off or left unread. Outside a request served by the front every question answers "nothing to say".
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/request_framing.h"

namespace murmelo::server {

class ConnectionStream;

namespace current_request {

std::optional<FramingRefusal> framing_refusal();
void limit_body(std::uint64_t max_bytes);
// 0, or the status that describes why the front stopped reading the request (see ConnectionStream).
int cut_off_status();
// What was wrong, when that says more than the status; else empty.
std::string cut_off_reason();
// True when the body is not wholly read, so the connection cannot carry another request.
bool body_unread();
// A check that answers false once the client of this request has hung up (closed its end of the connection),
// so that long work for it can be dropped. Usable from any thread while the request is being served.
std::function<bool()> client_still_there();

// Makes a request the current one on this thread for its lifetime.
class Scope {
 public:
  Scope(ConnectionStream& stream, const std::optional<FramingRefusal>& refusal);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

}  // namespace current_request
}  // namespace murmelo::server
