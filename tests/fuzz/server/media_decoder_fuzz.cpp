// Untrimmed recordings as the proxy decodes them with FFmpeg (WebM, Ogg, MP4 and their codecs): any bytes give
// samples or a reason, never a crash, and decoding stops at the length cap.
#include <cmath>

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "proxy/media_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr double kLongestSeconds = 30;
  const auto audio =
      murmelo::server::proxy::decode_media_as_16k_mono(murmelo::fuzz::as_text(data, size), kLongestSeconds);
  if (!audio.ok()) {
    FUZZ_CHECK(!audio.error().empty());
    return 0;
  }
  const double seconds = static_cast<double>(audio.value().samples.size()) / murmelo::server::proxy::kRecognizerRate;
  FUZZ_CHECK(seconds <= kLongestSeconds + 1);
  return 0;
}
