#include "proxy/wav_reader.h"

#include <gtest/gtest.h>

#include "support/wav_file.h"

namespace murmelo::server::proxy {
namespace {

using testing::make_wav;
using testing::WavShape;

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
      {"one sample a second", make_wav({1, 1, 1, 16, false}, 8000, 0)},
      {"a rate below any recorder's", make_wav({1, 1, 3999, 16, false}, 10, 0)},
      {"a rate above any recorder's", make_wav({1, 1, 192001, 16, false}, 10, 0)},
  };
  for (const auto& c : cases) EXPECT_FALSE(read_wav_as_16k_mono(c.file, 60).ok()) << c.name;
}

TEST(WavReader, TheHeaderTellsTheLengthOfUncompressedSamples) {
  const struct {
    const char* name;
    std::string file;
    std::optional<double> duration;
  } cases[] = {
      {"16-bit mono", make_wav({}, 8000, 0), 0.5},
      {"16-bit stereo at 8 kHz", make_wav({1, 2, 8000, 16, false}, 4000, 0), 0.5},
      {"float stereo at 4 kHz", make_wav({3, 2, 4000, 32, false}, 6000, 0), 1.5},
      {"a packed encoding", make_wav({0x55, 1, 16000, 0, false}, 10, 0), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto header = read_wav_header(c.file);
    ASSERT_TRUE(header.ok()) << c.name << ": " << header.error();
    EXPECT_EQ(header.value().duration_seconds, c.duration) << c.name;
  }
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
