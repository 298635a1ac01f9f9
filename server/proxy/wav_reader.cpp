#include "proxy/wav_reader.h"

#include <algorithm>
#include <cmath>

namespace murmelo::server::proxy {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

std::uint32_t read_u32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

std::uint16_t read_u16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// The length of uncompressed samples follows from their size; a packed encoding's does not.
std::optional<double> duration_of(const WavHeader& header) {
  if (header.format != kFormatPcm && header.format != kFormatFloat) return std::nullopt;
  const std::size_t frame_bytes = static_cast<std::size_t>(header.channels) * ((header.bits + 7u) / 8u);
  if (frame_bytes == 0) return std::nullopt;
  return static_cast<double>(header.data.size() / frame_bytes) / header.rate;
}

double mono_sample(const WavHeader& header, std::size_t frame) {
  const std::size_t frame_bytes = 2u * header.channels;
  double sum = 0;
  for (std::size_t channel = 0; channel < header.channels; ++channel) {
    sum += static_cast<std::int16_t>(read_u16(header.data, frame * frame_bytes + channel * 2));
  }
  return sum / header.channels;
}

std::int16_t clamp_sample(double value) {
  return static_cast<std::int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, value))));
}

}  // namespace

bool looks_like_wav(std::string_view file) {
  return file.size() >= 12 && file.substr(0, 4) == "RIFF" && file.substr(8, 4) == "WAVE";
}

bool WavHeader::is_pcm16() const { return format == kFormatPcm && bits == 16; }

Result<WavHeader> read_wav_header(std::string_view file) {
  if (!looks_like_wav(file)) {
    return fail("the audio is not a WAV file");
  }
  WavHeader header;
  bool have_format = false;
  for (std::size_t at = 12; at + 8 <= file.size();) {
    const std::string_view id = file.substr(at, 4);
    const std::size_t size = read_u32(file, at + 4);
    const std::size_t body = at + 8;
    const std::size_t available = std::min(size, file.size() - body);
    if (id == "fmt ") {
      if (available < 16) return fail("the WAV format chunk is too short");
      header.format = read_u16(file, body);
      if (header.format == kFormatExtensible && available >= 26) header.format = read_u16(file, body + 24);
      header.channels = read_u16(file, body + 2);
      header.rate = read_u32(file, body + 4);
      header.bits = read_u16(file, body + 14);
      if (header.channels == 0 || header.rate < kLowestSourceRate || header.rate > kHighestSourceRate) {
        return fail("the WAV format chunk names an impossible channel count or rate");
      }
      have_format = true;
    } else if (id == "data") {
      if (!have_format) return fail("the WAV data comes before its format");
      // A streamed WAV may carry a placeholder size: whatever is there counts.
      header.data = file.substr(body, available);
      header.duration_seconds = duration_of(header);
      return header;
    }
    at = body + size + (size & 1u);
  }
  return fail("the WAV file has no audio data");
}

Result<Audio16k> read_wav_as_16k_mono(std::string_view file, double longest_seconds) {
  const auto read = read_wav_header(file);
  if (!read.ok()) return fail(read.error());
  const WavHeader& header = read.value();
  if (!header.is_pcm16()) return fail("the WAV audio must be 16-bit PCM");
  Audio16k audio;
  const std::size_t frames = header.data.size() / (2u * header.channels);
  audio.duration_seconds = *header.duration_seconds;
  audio.too_long = audio.duration_seconds > longest_seconds;
  if (audio.too_long) return audio;
  // Each output sample is mixed down from the frames beside it as it is made: no copy of the whole input.
  const double step = static_cast<double>(header.rate) / kRecognizerRate;
  const auto count = static_cast<std::size_t>(static_cast<double>(frames) / step);
  audio.samples.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double position = static_cast<double>(i) * step;
    const auto left = static_cast<std::size_t>(position);
    const std::size_t right = std::min(left + 1, frames - 1);
    const double weight = position - static_cast<double>(left);
    audio.samples.push_back(
        clamp_sample(mono_sample(header, left) * (1 - weight) + mono_sample(header, right) * weight));
  }
  return audio;
}

}  // namespace murmelo::server::proxy
