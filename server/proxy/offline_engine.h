#pragma once
// Answers without any network: English transcription by the local recognizer, and a chat that hands back the
// transcription from inside the page's frame unchanged (so a dictation comes out as it was spoken).
#include <memory>

#include "proxy/engine.h"
#include "proxy/speech_recognizer.h"

namespace murmelo::proxy {

class OfflineEngine : public Engine {
 public:
  explicit OfflineEngine(std::unique_ptr<SpeechRecognizer> recognizer);
  ProxyAnswer transcribe(const Form& form) override;
  ProxyAnswer chat(const nlohmann::json& request) override;

 private:
  std::unique_ptr<SpeechRecognizer> recognizer_;
};

// Whisper's measure of repetitiveness: the text's size over its zlib-compressed size.
double compression_ratio(std::string_view text);

// The text of the last user message (a plain string or the text parts of a list), or nothing.
std::optional<std::string> last_user_text(const nlohmann::json& request);

}  // namespace murmelo::proxy
