#pragma once
// WAV files of a chosen layout, made byte by byte, for headers no recorder would write.
#include <cstddef>
#include <cstdint>
#include <string>

namespace murmelo::server::testing {

struct WavShape {
  std::uint16_t format = 1;  // 1 integer PCM, 3 float
  std::uint16_t channels = 1;
  std::uint32_t rate = 16000;
  std::uint16_t bits = 16;
  bool extra_chunk = false;
};

// A WAV file whose every frame holds `value` in each channel (as a float of value / 32768 for format 3).
std::string make_wav(const WavShape& shape, std::size_t frames, std::int16_t value);

}  // namespace murmelo::server::testing
