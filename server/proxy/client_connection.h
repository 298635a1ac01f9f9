#pragma once
// Whether the client of a request is still there to take its answer.
#include <functional>

namespace murmelo::server::proxy {

// Answers true while the client has not hung up (see current_request::client_still_there).
using StillWanted = std::function<bool()>;

}  // namespace murmelo::server::proxy
