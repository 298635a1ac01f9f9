#include "common/current_request.h"

#include <poll.h>

#include "common/connection_stream.h"

namespace murmelo::server::current_request {
namespace {

struct Current {
  ConnectionStream* stream = nullptr;
  const std::optional<FramingRefusal>* refusal = nullptr;
};

thread_local Current current;

}  // namespace

std::optional<FramingRefusal> framing_refusal() {
  return current.refusal != nullptr ? *current.refusal : std::nullopt;
}

void limit_body(std::uint64_t max_bytes) {
  if (current.stream != nullptr) current.stream->limit_body(max_bytes);
}

int cut_off_status() { return current.stream != nullptr ? current.stream->cut_off_status() : 0; }

std::string cut_off_reason() { return current.stream != nullptr ? current.stream->cut_off_reason() : std::string(); }

bool body_unread() { return current.stream != nullptr && !current.stream->body_complete(); }

std::function<bool()> client_still_there() {
  if (current.stream == nullptr) return [] { return true; };
  return [fd = current.stream->fd()] {
    // The client's end of the stream: a hang-up, not another request sent on the same connection.
    pollfd watched{fd, POLLRDHUP, 0};
    return ::poll(&watched, 1, 0) == 0 || (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0;
  };
}

Scope::Scope(ConnectionStream& stream, const std::optional<FramingRefusal>& refusal) {
  current = {&stream, &refusal};
}

Scope::~Scope() { current = {}; }

}  // namespace murmelo::server::current_request
