#include "common/serve.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "base/log.h"
#include "common/connection_front.h"

namespace murmelo::server {
namespace {

sigset_t termination_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

void block_termination_signals() {
  const sigset_t set = termination_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // A client that hangs up mid-answer must be a write error, not the end of the process.
  signal(SIGPIPE, SIG_IGN);
}

int serve_on_loopback(httplib::Server& server, int port, const FrontLimits& limits,
                      const std::function<void()>& on_stop) {
  block_termination_signals();
  ConnectionFront front(server, limits);
  const auto bound = front.bind(port);
  if (!bound.ok()) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1:%d (is the port in use?): %s\n", port, bound.error().c_str());
    return 1;
  }

  std::atomic<bool> by_signal = false;
  std::thread signal_waiter([&front, &by_signal, &on_stop] {
    const sigset_t set = termination_signals();
    int received = 0;
    sigwait(&set, &received);
    by_signal = true;
    if (on_stop) on_stop();
    front.stop();
  });

  std::printf("listening on http://127.0.0.1:%d\n", bound.value());
  std::fflush(stdout);
  const bool stopped = front.run();
  if (!by_signal) pthread_kill(signal_waiter.native_handle(), SIGTERM);
  signal_waiter.join();
  log_line(stopped ? "stopped" : "the listening socket failed");
  return stopped ? 0 : 1;
}

}  // namespace murmelo::server
