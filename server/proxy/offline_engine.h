#pragma once
// Answers without any network: English transcription by the local recognizer, and a chat that hands back the
// transcription from inside the page's frame unchanged (so a dictation comes out as it was spoken).
#include <memory>

#include "proxy/audio_samples.h"
#include "proxy/engine.h"
#include "proxy/transcription_queue.h"
#include "proxy/work_slots.h"

namespace murmelo::server::proxy {

class OfflineEngine : public Engine {
 public:
  // Recordings longer than `longest_seconds` are refused before any recognition. Uploads are decoded no more at
  // once than the queue has workers, so that their samples' memory stays bounded however many arrive.
  OfflineEngine(std::unique_ptr<TranscriptionQueue> queue, double longest_seconds);
  ProxyAnswer transcribe(const Form& form, const StillWanted& still_wanted) override;
  ProxyAnswer chat(const nlohmann::json& request) override;
  void stop() override;

 private:
  ProxyAnswer gone_answer() const;

  std::unique_ptr<TranscriptionQueue> queue_;
  double longest_seconds_;
  WorkSlots decoding_;
};

// Any recording the page can send (the trimmed WAV, or an untrimmed WebM, Ogg or MP4) as 16 kHz mono.
Result<Audio16k> read_recording_as_16k_mono(std::string_view file, double longest_seconds);

// Whisper's measure of repetitiveness: the text's size over its zlib-compressed size.
double compression_ratio(std::string_view text);

// The text of the last user message (a plain string or the text parts of a list), or nothing.
std::optional<std::string> last_user_text(const nlohmann::json& request);

}  // namespace murmelo::server::proxy
