// The offline engine on real English speech made with espeak-ng. Recognition of synthetic speech is poor, so
// only the shape of the answer is checked, not the words.
#include <gtest/gtest.h>

#include "support/proxy_fixture.h"

namespace murmelo::testing {
namespace {

class OfflineProxyTest : public ProxyTest {
 protected:
  static std::string speech_sample(const TempDir& dir) {
    const std::string raw = (dir / "raw.wav").string();
    const std::string wav = (dir / "speech.wav").string();
    EXPECT_EQ(run_command({"espeak-ng", "-w", raw, "open the window and check the weather"}), 0);
    // The page's form: 16 kHz mono 16-bit PCM with short margins.
    EXPECT_EQ(run_command({"sox", raw, "-r", "16000", "-b", "16", "-c", "1", wav, "pad", "0.3", "0.3"}), 0);
    std::ifstream in(wav, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void SetUp() override {
    ProxyTest::SetUp();
    start({"--engine", "offline"});
  }
};

TEST_F(OfflineProxyTest, TranscribesEnglishSpeechIntoVerboseJson) {
  const auto answer = transcribe(bearer(token()), page_form(speech_sample(dir)));
  ASSERT_EQ(answer->status, 200) << answer->body;
  const auto body = body_of(answer);
  ASSERT_TRUE(body.is_object()) << answer->body;
  EXPECT_FALSE(body.at("text").get<std::string>().empty());
  EXPECT_EQ(body.at("language"), "en");
  EXPECT_GT(body.at("duration").get<double>(), 1.0);
  ASSERT_EQ(body.at("segments").size(), 1u);
  for (const char* field : {"compression_ratio", "avg_logprob", "no_speech_prob"}) {
    EXPECT_TRUE(body.at("segments")[0].at(field).is_number()) << field;
  }
  EXPECT_EQ(body.at("segments")[0].at("text"), body.at("text"));

  const auto plain = transcribe(bearer(token()), {{"file", speech_sample(dir), "audio.wav", "audio/wav"}});
  ASSERT_EQ(plain->status, 200);
  EXPECT_EQ(body_of(plain).size(), 1u) << "the default format answers only the text";
}

TEST_F(OfflineProxyTest, RefusesOtherLanguagesAndAudioItCannotRead) {
  auto russian = page_form(speech_sample(dir));
  russian[1].content = "ru";
  const auto refused_language = transcribe(bearer(token()), russian);
  EXPECT_EQ(refused_language->status, 400);
  EXPECT_NE(refused_language->body.find("English only"), std::string::npos);
  const auto webm = transcribe(bearer(token()), {{"file", "\x1a\x45\xdf\xa3 not a wav", "audio.webm", "audio/webm"}});
  EXPECT_EQ(webm->status, 415);
}

TEST_F(OfflineProxyTest, ChatHandsBackTheFramedTranscriptionUnchanged) {
  const nlohmann::json request = {
      {"messages",
       {{{"role", "system"}, {"content", "Rewrite."}},
        {{"role", "user"},
         {"content", "Below is a voice transcription.\n\n<<<TEXT START>>>\nUm, so, hello there?\n<<<TEXT END>>>"}}}},
      {"max_tokens", 1024}};
  const auto answer = chat(bearer(token()), request.dump());
  ASSERT_EQ(answer->status, 200);
  EXPECT_EQ(body_of(answer).at("choices")[0].at("message").at("content"), "Um, so, hello there?");
}

}  // namespace
}  // namespace murmelo::testing
