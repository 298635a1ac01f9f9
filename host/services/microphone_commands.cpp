#include "services/microphone_commands.h"

#include <memory>
#include <string>

#include "base/log.h"
#include "core/base64.h"
#include "core/trace_steps.h"
#include "core/wav_file.h"
#include "platform/microphone.h"

namespace murmelo::services {
namespace {

// Bytes of the WAV file per read_recording answer (about 33 s of audio; 1.4 MB as base64).
constexpr size_t kPartBytes = 1 << 20;

uint64_t frames_to_ms(uint64_t frames) { return frames * 1000 / platform::kMicrophoneRate; }

// Lives on the event-loop thread: every command runs there.
struct MicrophoneState {
  std::unique_ptr<platform::MicrophoneRecording> recording;
  std::string last_wav;
};

nlohmann::json stopped_answer(const platform::RecordedAudio& audio, size_t wav_bytes) {
  return {{"durationMs", frames_to_ms(audio.samples.size())},
          {"lateMs", audio.late_ms},
          {"lostMs", frames_to_ms(audio.lost_frames)},
          {"parts", (wav_bytes + kPartBytes - 1) / kPartBytes},
          {"sourceLost", audio.source_lost}};
}

}  // namespace

void add_microphone_commands(CommandTable& table, MicrophoneEventSink emit) {
  auto state = std::make_shared<MicrophoneState>();
  const bool host_reads = platform::host_reads_microphone();
  table.add("host_records_microphone", {}, [host_reads](const CommandArgs&) -> CommandResult {
    return nlohmann::json(host_reads);
  });
  if (!host_reads) return;

  table.add("list_microphones", {}, [](const CommandArgs&) -> CommandResult {
    auto listed = platform::list_microphones();
    if (!listed) return fail(listed.error());
    nlohmann::json devices = nlohmann::json::array();
    for (const auto& device : listed.value()) devices.push_back({{"id", device.id}, {"label", device.label}});
    return devices;
  });
  table.add("check_microphone", {{"device", ArgType::kText}}, [](const CommandArgs& args) -> CommandResult {
    if (auto checked = platform::check_microphone(args.text("device")); !checked) return checked.failure();
    return nlohmann::json(nullptr);
  });
  table.add("start_microphone", {{"device", ArgType::kText}}, [state, emit](const CommandArgs& args) -> CommandResult {
    // One recording at a time: a start while one runs ends it unread, and the last one read is forgotten.
    state->recording.reset();
    state->last_wav.clear();
    platform::MicrophoneEvents events{
        [emit](float rms) { emit("microphone-level", {{"rms", rms}}); },
        [emit](const std::string& why) {
          log_line("[capture]", "the microphone went away during a recording: " + why);
          emit("microphone-lost", {{"reason", why}});
        }};
    auto started = platform::start_microphone(args.text("device"), std::move(events));
    if (!started) return started.failure();
    state->recording = std::move(started).value();
    trace_step("microphone started");
    return nlohmann::json(nullptr);
  });
  table.add("stop_microphone", {}, [state](const CommandArgs&) -> CommandResult {
    if (!state->recording) return fail("no recording runs");
    trace_step("microphone stopping");
    const platform::RecordedAudio audio = state->recording->stop();
    trace_step("microphone stopped");
    state->recording.reset();
    state->last_wav = wav_file(audio.samples, platform::kMicrophoneRate);
    if (audio.lost_frames > 0 || audio.source_lost) {
      log_line("[capture]", "lost " + std::to_string(frames_to_ms(audio.lost_frames)) + " ms" +
                                (audio.source_lost ? ", the microphone went away" : ""));
    }
    return stopped_answer(audio, state->last_wav.size());
  });
  table.add("read_recording", {{"part", ArgType::kUnsigned}}, [state](const CommandArgs& args) -> CommandResult {
    const uint64_t part = args.unsigned_integer("part");
    if (part * kPartBytes >= state->last_wav.size()) return fail("no such part of the recording");
    return nlohmann::json(base64_encode(std::string_view(state->last_wav).substr(part * kPartBytes, kPartBytes)));
  });
}

}  // namespace murmelo::services
