#include "core/wav_file.h"

#include <gtest/gtest.h>

namespace murmelo {
namespace {

uint32_t le32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

TEST(WavFile, HeaderDescribesSixteenBitMonoAndTheSamplesFollowLittleEndian) {
  const std::string wav = wav_file({0, 1, -1, 32767, -32768}, 16000);
  ASSERT_EQ(wav.size(), 44u + 10u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le32(wav, 16), 16u);
  EXPECT_EQ(le32(wav, 20), 1u | (1u << 16));  // PCM, one channel
  EXPECT_EQ(le32(wav, 24), 16000u);
  EXPECT_EQ(le32(wav, 28), 32000u);
  EXPECT_EQ(le32(wav, 32), 2u | (16u << 16));  // block align, bits
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(le32(wav, 40), 10u);
  EXPECT_EQ(wav.substr(44), std::string("\x00\x00\x01\x00\xff\xff\xff\x7f\x00\x80", 10));
}

TEST(WavFile, AnEmptyRecordingIsAValidEmptyFile) {
  const std::string wav = wav_file({}, 16000);
  ASSERT_EQ(wav.size(), 44u);
  EXPECT_EQ(le32(wav, 40), 0u);
}

}  // namespace
}  // namespace murmelo
