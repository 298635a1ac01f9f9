#include "support/wav_file.h"

#include <cstring>

namespace murmelo::server::testing {
namespace {

void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
void put_u16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

std::string one_sample(const WavShape& shape, std::int16_t value) {
  std::string out;
  if (shape.format == 3 && shape.bits == 32) {
    const float scaled = static_cast<float>(value) / 32768.0F;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &scaled, sizeof bits);
    put_u32(out, bits);
  } else {
    put_u16(out, static_cast<std::uint16_t>(value));
    out.resize(shape.bits / 8u, '\0');
  }
  return out;
}

}  // namespace

std::string make_wav(const WavShape& shape, std::size_t frames, std::int16_t value) {
  const std::string sample = one_sample(shape, value);
  std::string data;
  data.reserve(frames * shape.channels * sample.size());
  for (std::size_t i = 0; i < frames * shape.channels; ++i) data += sample;
  std::string out = "RIFF";
  put_u32(out, 0);
  out += "WAVEfmt ";
  put_u32(out, 16);
  put_u16(out, shape.format);
  put_u16(out, shape.channels);
  put_u32(out, shape.rate);
  put_u32(out, shape.rate * shape.channels * shape.bits / 8);
  put_u16(out, static_cast<std::uint16_t>(shape.channels * shape.bits / 8));
  put_u16(out, shape.bits);
  if (shape.extra_chunk) {
    out += "LIST";
    put_u32(out, 3);
    out += "abc";
    out.push_back('\0');  // odd chunks are padded to an even size
  }
  out += "data";
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  return out + data;
}

}  // namespace murmelo::server::testing
