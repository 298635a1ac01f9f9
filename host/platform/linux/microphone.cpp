#include "platform/microphone.h"

#include <cmath>

#include "platform/linux/pulse_connection.h"

namespace murmelo::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStartLimit = std::chrono::milliseconds(3000);
// How long a stop waits for audio recorded before it that is still on its way: a starved capture thread, or a
// source that hands its audio over in long blocks (a virtual microphone renders as often as its player asks,
// up to every 2 s).
constexpr auto kTailLimit = std::chrono::milliseconds(2500);
constexpr uint32_t kBytesPerFrame = sizeof(int16_t);
// Audio leaves the server in 20-ms fragments, so a start and a level reading are quick; the server holds up to
// 10 s for us, so a capture thread that waits long for a CPU still loses nothing.
constexpr uint32_t kFragmentBytes = kMicrophoneRate / 50 * kBytesPerFrame;
constexpr uint32_t kServerBufferBytes = kMicrophoneRate * 10 * kBytesPerFrame;
constexpr uint32_t kLevelFrames = kMicrophoneRate / 20;
// The microphone's clock and ours differ a little; only a shortfall beyond this is audio that never came.
constexpr double kClockTolerance = 0.002;
constexpr uint64_t kShortfallSlackFrames = kMicrophoneRate / 10;

Error start_error(pa_context* context, const std::string& device) {
  const int code = pa_context_errno(context);
  const std::string why = pa_strerror(code);
  const std::string name = device.empty() ? std::string("the default microphone") : device;
  if (code == PA_ERR_NOENTITY) return fail(kMicrophoneNotFoundCode, std::string(kMicrophoneNotFound) + ": " + name);
  if (code == PA_ERR_ACCESS) return fail(kMicrophoneRefusedCode, std::string(kMicrophoneRefused) + ": " + why);
  return fail("microphone: " + name + ": " + why);
}

// Everything a recording's callbacks touch lives here and is changed only under the connection's lock.
class PulseRecording final : public MicrophoneRecording {
 public:
  PulseRecording(std::shared_ptr<PulseConnection> connection, MicrophoneEvents events)
      : connection_(std::move(connection)), events_(std::move(events)) {}

  ~PulseRecording() override {
    PulseConnection::Lock held(*connection_);
    close_stream();
  }

  Status open(const std::string& device) {
    PulseConnection::Lock held(*connection_);
    const pa_sample_spec format{PA_SAMPLE_S16LE, kMicrophoneRate, 1};
    stream_ = pa_stream_new(connection_->context(), "Dictation", &format, nullptr);
    if (!stream_) return start_error(connection_->context(), device);
    pa_stream_set_read_callback(stream_, on_readable, this);
    pa_stream_set_state_callback(stream_, on_state, this);
    const pa_buffer_attr buffer{kServerBufferBytes, static_cast<uint32_t>(-1), static_cast<uint32_t>(-1),
                                static_cast<uint32_t>(-1), kFragmentBytes};
    // Not moved to another microphone when this one goes: a recording that silently changed its microphone
    // would not be the user's, and the loss must be told.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_, device.empty() ? nullptr : device.c_str(), &buffer, flags) < 0) {
      return start_error(connection_->context(), device);
    }
    connection_->wait_until([this] { return pa_stream_get_state(stream_) != PA_STREAM_CREATING; }, kStartLimit);
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
      const bool slow = pa_stream_get_state(stream_) == PA_STREAM_CREATING;
      if (slow) return fail("microphone: the sound server did not answer in time");
      return start_error(connection_->context(), device);
    }
    started_at_ = Clock::now();
    return done();
  }

  RecordedAudio stop() override {
    PulseConnection::Lock held(*connection_);
    const auto stopped_at = Clock::now();
    // Counted from the first audio: a microphone that wakes up slowly has recorded nothing before it, so there
    // is nothing to wait for or to call lost. One that never gave anything lost the whole recording.
    const bool heard = first_audio_at_ != Clock::time_point{};
    const auto wanted = frames_in(stopped_at - (heard ? first_audio_at_ : started_at_));
    // A block that arrives after the stop holds the audio up to it; until then the count alone can be met by a
    // first block that held audio from before the start.
    if (heard) {
      connection_->wait_until([&] {
        return (last_audio_at_ > stopped_at && recorded_.samples.size() >= wanted) || recorded_.source_lost;
      }, kTailLimit);
    }
    recorded_.late_ms = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopped_at).count());
    close_stream();
    const uint64_t have = recorded_.samples.size();
    const auto tolerance = static_cast<uint64_t>(static_cast<double>(wanted) * kClockTolerance) + kShortfallSlackFrames;
    if (!recorded_.source_lost && have + tolerance < wanted) recorded_.lost_frames += wanted - have;
    return std::move(recorded_);
  }

 private:
  static uint64_t frames_in(Clock::duration span) {
    return static_cast<uint64_t>(std::chrono::duration<double>(span).count() * kMicrophoneRate);
  }

  void close_stream() {
    if (!stream_) return;
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }

  static void on_readable(pa_stream* stream, size_t, void* self) {
    auto* recording = static_cast<PulseRecording*>(self);
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
      recording->take(static_cast<const int16_t*>(data), bytes / kBytesPerFrame);
      pa_stream_drop(stream);
    }
  }

  void take(const int16_t* frames, size_t count) {
    last_audio_at_ = Clock::now();
    if (first_audio_at_ == Clock::time_point{}) first_audio_at_ = last_audio_at_;
    auto& samples = recorded_.samples;
    if (!frames) {
      // A hole the server reports: kept as silence so the recording keeps its length, and counted.
      samples.insert(samples.end(), count, 0);
      recorded_.lost_frames += count;
    } else {
      samples.insert(samples.end(), frames, frames + count);
    }
    for (size_t i = 0; i < count; ++i) {
      const double value = frames ? frames[i] / 32768.0 : 0.0;
      level_sum_ += value * value;
      if (++level_frames_ == kLevelFrames) {
        if (events_.level) events_.level(static_cast<float>(std::sqrt(level_sum_ / kLevelFrames)));
        level_sum_ = 0;
        level_frames_ = 0;
      }
    }
  }

  static void on_state(pa_stream* stream, void* self) {
    auto* recording = static_cast<PulseRecording*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED) return;
    if (recording->started_at_ == Clock::time_point{} || recording->recorded_.source_lost) return;
    recording->recorded_.source_lost = true;
    if (recording->events_.lost) recording->events_.lost(recording->connection_->last_error());
  }

  std::shared_ptr<PulseConnection> connection_;
  MicrophoneEvents events_;
  pa_stream* stream_ = nullptr;
  Clock::time_point started_at_{};
  Clock::time_point first_audio_at_{};
  Clock::time_point last_audio_at_{};
  RecordedAudio recorded_;
  double level_sum_ = 0;
  uint32_t level_frames_ = 0;
};

// No sound server means no microphone to record, and the page tells the user so.
Result<std::shared_ptr<PulseConnection>> sound_server() {
  auto connection = PulseConnection::shared();
  if (!connection) {
    return fail(kMicrophoneNotFoundCode, std::string(kMicrophoneNotFound) + ": no sound server (" + connection.error() + ")");
  }
  return std::move(connection).value();
}

}  // namespace

bool host_reads_microphone() { return true; }

Result<std::unique_ptr<MicrophoneRecording>> start_microphone(const std::string& device, MicrophoneEvents events) {
  auto connection = sound_server();
  if (!connection) return connection.failure();
  auto recording = std::make_unique<PulseRecording>(std::move(connection).value(), std::move(events));
  if (auto opened = recording->open(device); !opened) return opened.failure();
  return std::unique_ptr<MicrophoneRecording>(std::move(recording));
}

Status check_microphone(const std::string& device) {
  auto connection = sound_server();
  if (!connection) return connection.failure();
  const auto& pulse = *connection.value();
  PulseConnection::Lock held(pulse);
  struct Lookup {
    bool answered = false;
    bool found = false;
  } lookup;
  auto on_source = [](pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* seen = static_cast<Lookup*>(data);
    if (eol != 0) seen->answered = true;
    else if (info) seen->found = true;
  };
  // "@DEFAULT_SOURCE@" is the server's own name for whichever microphone the user chose as the default.
  pa_operation* operation = pa_context_get_source_info_by_name(
      pulse.context(), device.empty() ? "@DEFAULT_SOURCE@" : device.c_str(), on_source, &lookup);
  if (!operation) return fail("microphone: " + pulse.last_error());
  pulse.wait_until([&] { return lookup.answered; }, kStartLimit);
  if (!lookup.answered) pa_operation_cancel(operation);
  pa_operation_unref(operation);
  if (!lookup.answered) return fail("microphone: the sound server did not answer in time");
  if (!lookup.found) {
    return fail(kMicrophoneNotFoundCode,
                std::string(kMicrophoneNotFound) + ": " + (device.empty() ? "the default microphone" : device));
  }
  return done();
}

Result<std::vector<MicrophoneDevice>> list_microphones() {
  auto connection = sound_server();
  if (!connection) return fail(connection.error());
  const auto& pulse = *connection.value();
  PulseConnection::Lock held(pulse);
  struct Listing {
    bool answered = false;
    std::vector<MicrophoneDevice> devices;
  } listing;
  auto on_source = [](pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* seen = static_cast<Listing*>(data);
    if (eol != 0) {
      seen->answered = true;
    } else if (info != nullptr && info->monitor_of_sink == PA_INVALID_INDEX) {
      seen->devices.push_back({info->name, info->description != nullptr ? info->description : info->name});
    }
  };
  pa_operation* operation = pa_context_get_source_info_list(pulse.context(), on_source, &listing);
  if (!operation) return fail("microphone: " + pulse.last_error());
  pulse.wait_until([&] { return listing.answered; }, kStartLimit);
  if (!listing.answered) pa_operation_cancel(operation);
  pa_operation_unref(operation);
  if (!listing.answered) return fail("microphone: the sound server did not answer in time");
  return listing.devices;
}

}  // namespace murmelo::platform
