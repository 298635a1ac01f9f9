#pragma once
// Audio as the English recognizer takes it: 16 kHz mono 16-bit samples.
#include <cstdint>
#include <vector>

namespace murmelo::server::proxy {

inline constexpr int kRecognizerRate = 16000;
// The sample rates a recording may have, from the lowest of old telephony to the highest of studio recorders. A
// header claiming less would be stretched many thousand times over at the recognizer's rate.
inline constexpr int kLowestSourceRate = 4000;
inline constexpr int kHighestSourceRate = 192000;

struct Audio16k {
  std::vector<std::int16_t> samples;
  double duration_seconds = 0;
  // The recording runs past the length the reader was allowed: the samples stop early (or are left out).
  bool too_long = false;
};

}  // namespace murmelo::server::proxy
