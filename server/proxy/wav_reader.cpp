#include "proxy/wav_reader.h"

#include <cmath>
#include <cstring>

namespace murmelo::server::proxy {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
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

struct PcmLayout {
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::string_view data;
};

Result<PcmLayout> find_pcm(std::string_view file) {
  if (!looks_like_wav(file)) {
    return fail("the audio is not a WAV file");
  }
  PcmLayout layout;
  bool have_format = false;
  for (std::size_t at = 12; at + 8 <= file.size();) {
    const std::string_view id = file.substr(at, 4);
    const std::size_t size = read_u32(file, at + 4);
    const std::size_t body = at + 8;
    const std::size_t available = std::min(size, file.size() - body);
    if (id == "fmt ") {
      if (available < 16) return fail("the WAV format chunk is too short");
      std::uint16_t format = read_u16(file, body);
      if (format == kFormatExtensible && available >= 26) format = read_u16(file, body + 24);
      layout.channels = read_u16(file, body + 2);
      layout.rate = read_u32(file, body + 4);
      const std::uint16_t bits = read_u16(file, body + 14);
      if (format != kFormatPcm || bits != 16) return fail("the WAV audio must be 16-bit PCM");
      if (layout.channels == 0 || layout.rate < 4000 || layout.rate > 192000) {
        return fail("the WAV format chunk names an impossible channel count or rate");
      }
      have_format = true;
    } else if (id == "data") {
      if (!have_format) return fail("the WAV data comes before its format");
      // A streamed WAV may carry a placeholder size: whatever is there counts.
      layout.data = file.substr(body, available);
      return layout;
    }
    at = body + size + (size & 1u);
  }
  return fail("the WAV file has no audio data");
}

std::vector<double> mix_down(const PcmLayout& layout) {
  const std::size_t frame_bytes = 2u * layout.channels;
  const std::size_t frames = layout.data.size() / frame_bytes;
  std::vector<double> mono(frames);
  for (std::size_t frame = 0; frame < frames; ++frame) {
    double sum = 0;
    for (std::size_t channel = 0; channel < layout.channels; ++channel) {
      sum += static_cast<std::int16_t>(read_u16(layout.data, frame * frame_bytes + channel * 2));
    }
    mono[frame] = sum / layout.channels;
  }
  return mono;
}

std::int16_t clamp_sample(double value) {
  return static_cast<std::int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, value))));
}

}  // namespace

bool looks_like_wav(std::string_view file) {
  return file.size() >= 12 && file.substr(0, 4) == "RIFF" && file.substr(8, 4) == "WAVE";
}

Result<Audio16k> read_wav_as_16k_mono(std::string_view file, double longest_seconds) {
  const auto layout = find_pcm(file);
  if (!layout.ok()) return fail(layout.error());
  Audio16k audio;
  const double frames = static_cast<double>(layout.value().data.size() / (2u * layout.value().channels));
  audio.duration_seconds = frames / layout.value().rate;
  audio.too_long = audio.duration_seconds > longest_seconds;
  if (audio.too_long) return audio;
  const std::vector<double> mono = mix_down(layout.value());
  const double step = static_cast<double>(layout.value().rate) / kRecognizerRate;
  const auto count = static_cast<std::size_t>(static_cast<double>(mono.size()) / step);
  audio.samples.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double position = static_cast<double>(i) * step;
    const auto left = static_cast<std::size_t>(position);
    const std::size_t right = std::min(left + 1, mono.size() - 1);
    const double weight = position - static_cast<double>(left);
    audio.samples.push_back(clamp_sample(mono[left] * (1 - weight) + mono[right] * weight));
  }
  return audio;
}

}  // namespace murmelo::server::proxy
