#pragma once
// Reads a PCM WAV file (16-bit, any rate, any channel count) into 16 kHz mono samples, the form the English
// recognizer needs. The page sends 16 kHz mono already; other rates are mixed down and resampled linearly.
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace murmelo::proxy {

inline constexpr int kRecognizerRate = 16000;

struct Audio16k {
  std::vector<std::int16_t> samples;
  double duration_seconds = 0;
};

Result<Audio16k> read_wav_as_16k_mono(std::string_view file);

}  // namespace murmelo::proxy
