// One connection to the PulseAudio server, kept for the program's life and run on its own thread (PulseAudio's
// threaded main loop): a recording's samples are taken as soon as they come, whatever the event-loop thread does,
// and a kept connection makes a microphone start quick.
#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"

namespace murmelo::platform {

class PulseConnection {
 public:
  // The connection, made on first use and made again once the server has gone away.
  static Result<std::shared_ptr<PulseConnection>> shared();

  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;
  ~PulseConnection();

  pa_context* context() const { return context_; }
  // The text of the connection's last error.
  std::string last_error() const;

  // Holds the loop's lock: every call into PulseAudio from another thread runs under it; the loop's own
  // callbacks run with it held.
  class Lock {
   public:
    explicit Lock(const PulseConnection& connection) : loop_(connection.loop_) { pa_threaded_mainloop_lock(loop_); }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };

  // With the lock held: lets the loop run until `ready()` holds or `limit` has passed; answers `ready()`.
  bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds limit) const;

 private:
  PulseConnection() = default;
  Status connect();

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
};

}  // namespace murmelo::platform
