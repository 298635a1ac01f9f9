#include "proxy/speech_recognizer.h"

#include <pocketsphinx.h>

#include <algorithm>
#include <filesystem>

namespace murmelo::server::proxy {
namespace {

constexpr double kFramesPerSecond = 100.0;
// A quarter second of 16 kHz audio: the longest stretch decoded before the recognizer asks whether to go on.
constexpr std::size_t kPieceSamples = 4000;

bool is_filler(const char* word) { return word[0] == '<' || word[0] == '['; }

}  // namespace

struct SpeechRecognizer::Decoder {
  cmd_ln_t* config = nullptr;
  ps_decoder_t* decoder = nullptr;
  ~Decoder() {
    if (decoder != nullptr) ps_free(decoder);
    if (config != nullptr) cmd_ln_free_r(config);
  }
};

Result<std::unique_ptr<SpeechRecognizer>> SpeechRecognizer::load(const std::string& model_dir) {
  const std::filesystem::path root(model_dir);
  const std::string acoustic = (root / "en-us").string();
  const std::string language = (root / "en-us.lm.bin").string();
  const std::string dictionary = (root / "cmudict-en-us.dict").string();
  for (const auto& needed : {acoustic, language, dictionary}) {
    if (!std::filesystem::exists(needed)) return fail("the English speech model is missing: " + needed);
  }
  auto decoder = std::make_unique<Decoder>();
  decoder->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.c_str(), "-lm", language.c_str(), "-dict",
                                dictionary.c_str(), "-logfn", "/dev/null", nullptr);
  if (decoder->config == nullptr) return fail("cannot configure the speech recognizer");
  decoder->decoder = ps_init(decoder->config);
  if (decoder->decoder == nullptr) return fail("cannot load the English speech model from " + model_dir);
  return std::unique_ptr<SpeechRecognizer>(new SpeechRecognizer(std::move(decoder)));
}

SpeechRecognizer::SpeechRecognizer(std::unique_ptr<Decoder> decoder) : decoder_(std::move(decoder)) {}

SpeechRecognizer::~SpeechRecognizer() = default;

Result<Recognition> SpeechRecognizer::recognize(const std::vector<std::int16_t>& samples,
                                                const std::function<bool()>& keep_going) {
  ps_decoder_t* ps = decoder_->decoder;
  if (ps_start_utt(ps) < 0) return fail("the speech recognizer could not start");
  bool processed = true;
  bool abandoned = false;
  for (std::size_t at = 0; at < samples.size() && processed && !abandoned; at += kPieceSamples) {
    const std::size_t count = std::min(kPieceSamples, samples.size() - at);
    processed = ps_process_raw(ps, samples.data() + at, count, FALSE, FALSE) >= 0;
    abandoned = !keep_going();
  }
  // The utterance is ended either way, so that the decoder is ready for the next one.
  if (ps_end_utt(ps) < 0 || !processed) return fail("the speech recognizer failed on this audio");
  if (abandoned) return fail("the recognition was abandoned");

  Recognition recognition;
  int32 score = 0;
  const char* hypothesis = ps_get_hyp(ps, &score);
  recognition.text = hypothesis != nullptr ? hypothesis : "";
  ps_get_prob(ps);  // computes the word posteriors read below
  logmath_t* math = ps_get_logmath(ps);
  double logprob_sum = 0;
  bool first = true;
  for (ps_seg_t* segment = ps_seg_iter(ps); segment != nullptr; segment = ps_seg_next(segment)) {
    if (is_filler(ps_seg_word(segment))) continue;
    int start_frame = 0;
    int end_frame = 0;
    ps_seg_frames(segment, &start_frame, &end_frame);
    if (first) recognition.speech_start_seconds = start_frame / kFramesPerSecond;
    recognition.speech_end_seconds = (end_frame + 1) / kFramesPerSecond;
    first = false;
    int32 acoustic = 0;
    int32 language = 0;
    int32 backoff = 0;
    logprob_sum += logmath_log_to_ln(math, ps_seg_prob(segment, &acoustic, &language, &backoff));
    ++recognition.word_count;
  }
  if (recognition.word_count > 0)
    recognition.mean_word_logprob = logprob_sum / static_cast<double>(recognition.word_count);
  return recognition;
}

}  // namespace murmelo::server::proxy
