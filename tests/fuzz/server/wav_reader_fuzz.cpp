// Uploaded WAV files as the offline engine reads them: any bytes give samples or a reason, a recording over the
// length cap is only measured, and the samples match the duration that is reported for them.
#include <cmath>

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "proxy/wav_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr double kLongestSeconds = 30;
  const auto audio = murmelo::server::proxy::read_wav_as_16k_mono(murmelo::fuzz::as_text(data, size), kLongestSeconds);
  if (!audio.ok()) {
    FUZZ_CHECK(!audio.error().empty());
    return 0;
  }
  if (audio.value().too_long) {
    FUZZ_CHECK(audio.value().duration_seconds > kLongestSeconds && audio.value().samples.empty());
    return 0;
  }
  const double samples = static_cast<double>(audio.value().samples.size());
  FUZZ_CHECK(std::isfinite(audio.value().duration_seconds) && audio.value().duration_seconds >= 0);
  FUZZ_CHECK(std::abs(samples - audio.value().duration_seconds * murmelo::server::proxy::kRecognizerRate) <= 2);
  return 0;
}
