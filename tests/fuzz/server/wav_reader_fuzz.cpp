// Uploaded WAV files as the offline engine reads them: any bytes give samples or a reason, and the samples match
// the duration that is reported for them.
#include <cmath>

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "proxy/wav_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto audio = murmelo::proxy::read_wav_as_16k_mono(murmelo::fuzz::as_text(data, size));
  if (!audio.ok()) {
    FUZZ_CHECK(!audio.error().empty());
    return 0;
  }
  const double samples = static_cast<double>(audio.value().samples.size());
  FUZZ_CHECK(std::isfinite(audio.value().duration_seconds) && audio.value().duration_seconds >= 0);
  FUZZ_CHECK(std::abs(samples - audio.value().duration_seconds * murmelo::proxy::kRecognizerRate) <= 2);
  return 0;
}
