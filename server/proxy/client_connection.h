#pragma once
// Whether the client of a request is still there to take its answer. The HTTP library does not hand its socket
// to a route, so the connection is found among the process's sockets by its two addresses.
#include <functional>

#include <httplib.h>

namespace murmelo::proxy {

// Answers true while the client has not hung up; always true when its connection cannot be found.
using StillWanted = std::function<bool()>;

StillWanted watch_client(const httplib::Request& request);

}  // namespace murmelo::proxy
