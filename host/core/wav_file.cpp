#include "core/wav_file.h"

namespace murmelo {
namespace {

void put_le(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::string wav_file(const std::vector<int16_t>& samples, uint32_t rate) {
  constexpr uint32_t kHeaderBytes = 44;
  constexpr uint32_t kBytesPerSample = 2;
  const auto data_bytes = static_cast<uint32_t>(samples.size() * kBytesPerSample);
  std::string out;
  out.reserve(kHeaderBytes + data_bytes);
  out += "RIFF";
  put_le(out, kHeaderBytes - 8 + data_bytes, 4);
  out += "WAVEfmt ";
  put_le(out, 16, 4);                      // format chunk size
  put_le(out, 1, 2);                       // PCM
  put_le(out, 1, 2);                       // mono
  put_le(out, rate, 4);
  put_le(out, rate * kBytesPerSample, 4);  // bytes per second
  put_le(out, kBytesPerSample, 2);         // block align
  put_le(out, 16, 2);                      // bits per sample
  out += "data";
  put_le(out, data_bytes, 4);
  for (const int16_t sample : samples) put_le(out, static_cast<uint16_t>(sample), 2);
  return out;
}

}  // namespace murmelo
