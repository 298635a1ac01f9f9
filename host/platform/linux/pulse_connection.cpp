#include "platform/linux/pulse_connection.h"

#include <mutex>
#include <thread>

namespace murmelo::platform {
namespace {

constexpr auto kConnectLimit = std::chrono::milliseconds(3000);

bool context_settled(pa_context* context) {
  const pa_context_state_t state = pa_context_get_state(context);
  return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

}  // namespace

Result<std::shared_ptr<PulseConnection>> PulseConnection::shared() {
  static std::mutex guard;
  static std::shared_ptr<PulseConnection> kept;
  std::lock_guard lock(guard);
  if (kept) {
    Lock held(*kept);
    if (pa_context_get_state(kept->context_) == PA_CONTEXT_READY) return kept;
  }
  // Recordings still running on the old connection keep it alive until they end.
  kept.reset();
  std::shared_ptr<PulseConnection> made(new PulseConnection());
  if (auto connected = made->connect(); !connected) return fail(connected.error());
  kept = made;
  return made;
}

Status PulseConnection::connect() {
  loop_ = pa_threaded_mainloop_new();
  if (!loop_) return fail("PulseAudio: no main loop");
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Murmelo");
  if (!context_) return fail("PulseAudio: no context");
  // Never start a sound server of our own: without the user's there is no microphone to read.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    return fail("PulseAudio: " + last_error());
  }
  if (pa_threaded_mainloop_start(loop_) < 0) return fail("PulseAudio: the main loop did not start");
  Lock held(*this);
  wait_until([this] { return context_settled(context_); }, kConnectLimit);
  if (pa_context_get_state(context_) != PA_CONTEXT_READY) {
    return fail("PulseAudio: " + (context_settled(context_) ? last_error() : std::string("no answer in time")));
  }
  return done();
}

PulseConnection::~PulseConnection() {
  if (loop_) pa_threaded_mainloop_stop(loop_);
  if (context_) {
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  if (loop_) pa_threaded_mainloop_free(loop_);
}

std::string PulseConnection::last_error() const { return pa_strerror(pa_context_errno(context_)); }

bool PulseConnection::wait_until(const std::function<bool()>& ready, std::chrono::milliseconds limit) const {
  // Polled rather than signalled: the loop's own wait has no time limit, and a stalled server must not hang us.
  constexpr auto kPoll = std::chrono::milliseconds(2);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pa_threaded_mainloop_unlock(loop_);
    std::this_thread::sleep_for(kPoll);
    pa_threaded_mainloop_lock(loop_);
  }
  return true;
}

}  // namespace murmelo::platform
