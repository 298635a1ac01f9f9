#pragma once
// English speech recognition on the machine, with Debian's pocketsphinx and its en-us model. One decoder serves
// every request in turn: it is not safe to share between threads and too large to load per request.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/result.h"

namespace murmelo::proxy {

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

  // 16 kHz mono samples.
  Result<Recognition> recognize(const std::vector<std::int16_t>& samples);

 private:
  struct Decoder;
  explicit SpeechRecognizer(std::unique_ptr<Decoder> decoder);
  std::mutex mutex_;
  std::unique_ptr<Decoder> decoder_;
};

}  // namespace murmelo::proxy
