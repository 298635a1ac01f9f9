#include "common/serve.h"

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "common/log.h"

namespace murmelo {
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

int serve_on_loopback(httplib::Server& server, int port, const std::function<void()>& on_stop) {
  block_termination_signals();
  constexpr const char* kHost = "127.0.0.1";
  // The library's default adds SO_REUSEPORT, with which a second copy would share a busy port instead of failing.
  server.set_socket_options([](socket_t socket) {
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  const int bound = port == 0 ? server.bind_to_any_port(kHost) : (server.bind_to_port(kHost, port) ? port : -1);
  if (bound <= 0) {
    std::fprintf(stderr, "cannot listen on %s:%d (is the port in use?)\n", kHost, port);
    return 1;
  }

  std::atomic<bool> stopping = false;
  std::mutex mutex;
  std::condition_variable finished_changed;
  bool finished = false;
  std::thread signal_waiter([&] {
    const sigset_t set = termination_signals();
    int received = 0;
    sigwait(&set, &received);
    stopping = true;
    if (on_stop) on_stop();
    // A signal can arrive before the accept loop runs, when a stop would not stick yet: repeat until it ends.
    std::unique_lock lock(mutex);
    while (!finished) {
      lock.unlock();
      server.stop();
      lock.lock();
      finished_changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return finished; });
    }
  });

  std::printf("listening on http://%s:%d\n", kHost, bound);
  std::fflush(stdout);
  const bool served = server.listen_after_bind();
  const bool by_signal = stopping;
  {
    const std::lock_guard lock(mutex);
    finished = true;
  }
  finished_changed.notify_all();
  if (!by_signal) pthread_kill(signal_waiter.native_handle(), SIGTERM);
  signal_waiter.join();
  log_line(by_signal ? "stopped" : "the listening socket failed");
  return served || by_signal ? 0 : 1;
}

}  // namespace murmelo
