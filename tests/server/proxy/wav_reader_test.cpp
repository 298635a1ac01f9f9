#include "proxy/wav_reader.h"

#include <gtest/gtest.h>

namespace murmelo::server::proxy {
namespace {

void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
void put_u16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

struct WavShape {
  std::uint16_t format = 1;
  std::uint16_t channels = 1;
  std::uint32_t rate = 16000;
  std::uint16_t bits = 16;
  bool extra_chunk = false;
};

// A WAV file whose every frame holds `value` in each channel.
std::string make_wav(const WavShape& shape, std::size_t frames, std::int16_t value) {
  std::string data;
  for (std::size_t i = 0; i < frames * shape.channels; ++i) put_u16(data, static_cast<std::uint16_t>(value));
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

TEST(WavReader, ConvertsAnyPcm16LayoutTo16kMono) {
  const struct {
    const char* name;
    WavShape shape;
    std::size_t frames;
    std::size_t expected_samples;
    double expected_duration;
  } cases[] = {
      {"16 kHz mono as the page sends it", {}, 16000, 16000, 1.0},
      {"48 kHz stereo", {1, 2, 48000, 16, false}, 4800, 1600, 0.1},
      {"22.05 kHz mono from espeak-ng", {1, 1, 22050, 16, false}, 22050, 16000, 1.0},
      {"8 kHz mono", {1, 1, 8000, 16, false}, 800, 1600, 0.1},
      {"a chunk before the data", {1, 1, 16000, 16, true}, 160, 160, 0.01},
  };
  for (const auto& c : cases) {
    const auto audio = read_wav_as_16k_mono(make_wav(c.shape, c.frames, 1000), 60);
    ASSERT_TRUE(audio.ok()) << c.name << ": " << audio.error();
    EXPECT_EQ(audio.value().samples.size(), c.expected_samples) << c.name;
    EXPECT_DOUBLE_EQ(audio.value().duration_seconds, c.expected_duration) << c.name;
    EXPECT_EQ(audio.value().samples.front(), 1000) << c.name;
    EXPECT_EQ(audio.value().samples.back(), 1000) << c.name;
  }
}

TEST(WavReader, RefusesWhatIsNotPcm16Wav) {
  std::string truncated_format = make_wav({}, 10, 0).substr(0, 30);
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"webm bytes", std::string("\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01", 9)},
      {"empty", ""},
      {"8-bit", make_wav({1, 1, 16000, 8, false}, 10, 0)},
      {"float", make_wav({3, 1, 16000, 16, false}, 10, 0)},
      {"no channels", make_wav({1, 0, 16000, 16, false}, 10, 0)},
      {"cut inside the format chunk", truncated_format},
      {"no data chunk", make_wav({}, 10, 0).substr(0, 36)},
  };
  for (const auto& c : cases) EXPECT_FALSE(read_wav_as_16k_mono(c.file, 60).ok()) << c.name;
}

TEST(WavReader, StereoIsMixedDown) {
  std::string wav = make_wav({1, 2, 16000, 16, false}, 1, 0);
  wav.replace(wav.size() - 4, 4, std::string("\x10\x27\x30\xF8", 4));  // left 10000, right -2000
  const auto audio = read_wav_as_16k_mono(wav, 60);
  ASSERT_TRUE(audio.ok());
  ASSERT_EQ(audio.value().samples.size(), 1u);
  EXPECT_EQ(audio.value().samples[0], 4000);
}

}  // namespace
}  // namespace murmelo::server::proxy
