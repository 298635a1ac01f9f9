#pragma once
// English speech recognition on the machine, with Debian's pocketsphinx and its en-us model. A decoder is not safe
// to share between threads and too large to load per request: each worker of the proxy holds one.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace murmelo::server::proxy {

struct Recognition {
  std::string text;
  double speech_start_seconds = 0;
  double speech_end_seconds = 0;
  std::size_t word_count = 0;
  double mean_word_logprob = 0;  // natural log of the mean posterior per recognized word
};

class SpeechRecognizer {
 public:
  static Result<std::unique_ptr<SpeechRecognizer>> load(const std::string& model_dir);
  ~SpeechRecognizer();
  SpeechRecognizer(const SpeechRecognizer&) = delete;
  SpeechRecognizer& operator=(const SpeechRecognizer&) = delete;

  // 16 kHz mono samples. `keep_going` is asked between pieces of the audio; once it says no, the recognition is
  // abandoned with a failure.
  Result<Recognition> recognize(const std::vector<std::int16_t>& samples, const std::function<bool()>& keep_going);

 private:
  struct Decoder;
  explicit SpeechRecognizer(std::unique_ptr<Decoder> decoder);
  std::unique_ptr<Decoder> decoder_;
};

}  // namespace murmelo::server::proxy
