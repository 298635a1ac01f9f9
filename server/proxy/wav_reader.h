#pragma once
// Reads a WAV file's header, and a PCM WAV file (16-bit, any rate, any channel count) into 16 kHz mono samples,
// the form the English recognizer needs. The page sends 16 kHz mono already; other rates are mixed down and
// resampled linearly.
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "proxy/audio_samples.h"

namespace murmelo::server::proxy {

bool looks_like_wav(std::string_view file);

// What the header says of the audio, known before a sample is decoded.
struct WavHeader {
  std::uint16_t format = 0;  // the encoding, with an extensible header's own encoding put in its place
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint16_t bits = 0;
  std::string_view data;
  // Known for uncompressed samples (integer or float); an encoding that packs them leaves it to the decoder.
  std::optional<double> duration_seconds;

  bool is_pcm16() const;
};

// Refuses a header without audio data, or one naming an impossible channel count or sample rate: a rate of a few
// samples a second would turn a few bytes into hours of audio at the recognizer's rate.
Result<WavHeader> read_wav_header(std::string_view file);

// A recording longer than `longest_seconds` is answered without samples, as too long.
Result<Audio16k> read_wav_as_16k_mono(std::string_view file, double longest_seconds);

}  // namespace murmelo::server::proxy
