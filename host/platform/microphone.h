// The microphone read by the host itself, where the platform allows it. The host keeps the whole recording and
// hands it to the page only after the stop, so a page busy with other work can never make it lose audio.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace murmelo::platform {

// 16-bit mono at the rate the transcription receives, so the page sends what it gets without resampling.
inline constexpr uint32_t kMicrophoneRate = 16000;

// The beginnings of the error texts for no such device and a device that may not be opened; the page tells the
// two apart by the codes beside them, which the bridge hands on.
inline constexpr std::string_view kMicrophoneNotFound = "microphone not found";
inline constexpr std::string_view kMicrophoneRefused = "microphone access refused";
inline constexpr std::string_view kMicrophoneNotFoundCode = "microphone-not-found";
inline constexpr std::string_view kMicrophoneRefusedCode = "microphone-refused";

struct MicrophoneEvents {
  // The input level (RMS of the last ~50 ms, 0 … 1); called on the capture thread.
  std::function<void(float rms)> level;
  // The microphone went away during the recording (the text says why); called once, on the capture thread.
  std::function<void(const std::string& why)> lost;
};

struct RecordedAudio {
  std::vector<int16_t> samples;
  // Frames that never came: holes the sound server reported (kept as silence, so the recording keeps its
  // length) and any shortfall against the recording's wall-clock length at the stop.
  uint64_t lost_frames = 0;
  // How long the stop waited for the audio recorded before it.
  uint32_t late_ms = 0;
  // The microphone went away before the stop; `samples` holds what came until then.
  bool source_lost = false;
};

class MicrophoneRecording {
 public:
  virtual ~MicrophoneRecording() = default;
  // Ends the recording, after the audio recorded up to this moment has arrived (waiting at most about a second),
  // and answers all of it. Called once.
  virtual RecordedAudio stop() = 0;
};

// Whether this platform's host reads the microphone; where it does not, the page records through the web view.
bool host_reads_microphone();

// Opens microphone `device` (empty: the system's default) and records from this moment on.
Result<std::unique_ptr<MicrophoneRecording>> start_microphone(const std::string& device, MicrophoneEvents events);

// Whether microphone `device` can be opened, without recording; it also makes the next start quick.
Status check_microphone(const std::string& device);

// A microphone the system offers: the stable name start_microphone takes, and the description people read.
struct MicrophoneDevice {
  std::string id;
  std::string label;
  bool operator==(const MicrophoneDevice&) const = default;
};

// The system's microphones, in the sound server's order; the monitors of its outputs, which hear what the machine
// plays rather than the user, are left out.
Result<std::vector<MicrophoneDevice>> list_microphones();

}  // namespace murmelo::platform
