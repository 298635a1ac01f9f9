#pragma once
// Reads a PCM WAV file (16-bit, any rate, any channel count) into 16 kHz mono samples, the form the English
// recognizer needs. The page sends 16 kHz mono already; other rates are mixed down and resampled linearly.
#include <string_view>

#include "base/result.h"
#include "proxy/audio_samples.h"

namespace murmelo::server::proxy {

bool looks_like_wav(std::string_view file);

// A recording longer than `longest_seconds` is answered without samples, as too long.
Result<Audio16k> read_wav_as_16k_mono(std::string_view file, double longest_seconds);

}  // namespace murmelo::server::proxy
