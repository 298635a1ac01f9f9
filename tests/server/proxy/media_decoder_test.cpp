// The media decoder on recordings made by FFmpeg's command-line tool, and on damaged ones: a failure is a value.
#include "proxy/media_decoder.h"

#include <gtest/gtest.h>

#include "support/speech_sample.h"
#include "support/wav_file.h"

namespace murmelo::server::testing {
namespace {

TEST(MediaDecoder, ReadsEachContainerAt16kMonoAndStopsPastTheLongestLength) {
  murmelo::testing::TempDir dir;
  for (const char* name : {"speech.webm", "speech.ogg", "speech.mp4"}) {
    const std::string file = make_speech_sample(dir, name);
    const auto audio = proxy::decode_media_as_16k_mono(file, 60);
    ASSERT_TRUE(audio.ok()) << name << ": " << audio.error();
    EXPECT_NEAR(audio.value().duration_seconds, 2.85, 0.15) << name;
    EXPECT_EQ(audio.value().samples.size(), static_cast<std::size_t>(audio.value().duration_seconds * 16000)) << name;
    EXPECT_FALSE(audio.value().too_long) << name;

    const auto cut = proxy::decode_media_as_16k_mono(file, 1);
    ASSERT_TRUE(cut.ok()) << name;
    EXPECT_TRUE(cut.value().too_long) << name;
    EXPECT_EQ(cut.value().samples.size(), 16000u) << name;
  }
}

TEST(MediaDecoder, RefusesWhatIsNotARecordingItMayOpen) {
  murmelo::testing::TempDir dir;
  const std::string webm = make_speech_sample(dir, "speech.webm");
  std::string flipped = webm;
  for (std::size_t i = 300; i < flipped.size(); i += 7) flipped[i] = static_cast<char>(~flipped[i]);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"nothing", ""},
      {"text", "just some words"},
      {"a WebM header alone", webm.substr(0, 40)},
      {"an MP3-looking tag", "ID3\x03\x00\x00\x00\x00\x00\x0f" + std::string(100, '\0')},
      // 4 000 samples claiming a second each: more than an hour at the recognizer's rate from 16 KB.
      {"float samples at one a second", make_wav({3, 1, 1, 32, false}, 4000, 1000)},
      {"16-bit samples at two a second", make_wav({1, 1, 2, 16, false}, 8000, 1000)},
  };
  for (const auto& c : cases) EXPECT_FALSE(proxy::decode_media_as_16k_mono(c.bytes, 60).ok()) << c.name;
  // Damaged packets are skipped or refused, never a crash.
  (void)proxy::decode_media_as_16k_mono(flipped, 60);
}

}  // namespace
}  // namespace murmelo::server::testing
