#pragma once
// Runs a server on 127.0.0.1 until SIGTERM or SIGINT, announcing the address on standard output once ready.
#include <functional>

#include <httplib.h>

#include "common/front_limits.h"

namespace murmelo::server {

// Call before any thread starts, so that every thread inherits the blocked termination signals.
void block_termination_signals();

// Binds (port 0 picks a free one), prints `listening on http://127.0.0.1:PORT`, serves every connection within
// `limits`, and stops cleanly on a termination signal, calling `on_stop` first so that long work can end instead of
// holding the stop up. Answers the process exit code.
int serve_on_loopback(httplib::Server& server, int port, const FrontLimits& limits = {},
                      const std::function<void()>& on_stop = {});

}  // namespace murmelo::server
