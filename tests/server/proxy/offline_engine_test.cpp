// The offline engine on real English speech, made with flite in a voice pocketsphinx reads back word for word.
#include <gtest/gtest.h>

#include <thread>

#include "proxy/offline_engine.h"
#include "support/proxy_fixture.h"
#include "support/speech_sample.h"
#include "support/wav_file.h"

namespace murmelo::server::testing {
namespace {

class OfflineProxyTest : public ProxyTest {
 protected:
  static std::string speech_sample(const murmelo::testing::TempDir& dir) {
    return make_speech_sample(dir, "speech.wav");
  }
  void SetUp() override {
    ProxyTest::SetUp();
    start({"--engine", "offline", "--offline-workers", "1", "--max-audio-seconds", "60"});
  }
  // Waits (bounded) for a line of the proxy's log.
  bool log_shows(const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      std::ifstream log(dir / "proxy.log");
      const std::string content{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
      if (content.find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
};

TEST(RecordingReader, AWavsHeaderDecidesBeforeAnySampleIsDecoded) {
  const struct {
    const char* name;
    std::string file;
    bool read;
    bool too_long;
    double duration;
  } cases[] = {
      {"16-bit at one sample a second", make_wav({1, 1, 1, 16, false}, 8000, 1000), false, false, 0},
      {"float at one sample a second", make_wav({3, 1, 1, 32, false}, 4000, 1000), false, false, 0},
      {"float over the longest length", make_wav({3, 1, 8000, 32, false}, 8000 * 12, 1000), true, true, 12},
      {"16-bit over the longest length", make_wav({1, 2, 4000, 16, false}, 4000 * 11, 1000), true, true, 11},
      {"float within it", make_wav({3, 2, 8000, 32, false}, 8000, 1000), true, false, 1},
  };
  for (const auto& c : cases) {
    const auto audio = proxy::read_recording_as_16k_mono(c.file, 10);
    ASSERT_EQ(audio.ok(), c.read) << c.name;
    if (!audio.ok()) continue;
    EXPECT_EQ(audio.value().too_long, c.too_long) << c.name;
    EXPECT_NEAR(audio.value().duration_seconds, c.duration, 0.01) << c.name;
    // Too long is known from the header: not a sample was made.
    EXPECT_NEAR(static_cast<double>(audio.value().samples.size()), c.too_long ? 0 : c.duration * 16000, 32) << c.name;
  }
}

TEST_F(OfflineProxyTest, TranscribesEnglishSpeechIntoVerboseJson) {
  const auto answer = transcribe(bearer(token()), page_form(speech_sample(dir)));
  ASSERT_EQ(answer->status, 200) << answer->body;
  const auto body = body_of(answer);
  ASSERT_TRUE(body.is_object()) << answer->body;
  EXPECT_EQ(body.at("text"), kSpeechSamplePhrase);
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

TEST_F(OfflineProxyTest, HearsTheUntrimmedRecordingsThePageSends) {
  const struct {
    const char* file;
    const char* type;
  } recordings[] = {{"audio.webm", "audio/webm;codecs=opus"}, {"audio.ogg", "audio/ogg"}, {"audio.mp4", "audio/mp4"}};
  for (const auto& recording : recordings) {
    const std::string audio = make_speech_sample(dir, recording.file);
    const auto answer = transcribe(bearer(token()), {{"file", audio, recording.file, recording.type},
                                                     {"response_format", "verbose_json", "", ""}});
    ASSERT_EQ(answer->status, 200) << recording.file << ": " << answer->body;
    EXPECT_EQ(body_of(answer).at("text"), kSpeechSamplePhrase) << recording.file;
    EXPECT_NEAR(body_of(answer).at("duration").get<double>(), 2.9, 0.6) << recording.file;
  }
}

TEST_F(OfflineProxyTest, RefusesOtherLanguagesAudioItCannotReadAndOverlongRecordings) {
  auto russian = page_form(speech_sample(dir));
  russian[1].content = "ru";
  const auto refused_language = transcribe(bearer(token()), russian);
  EXPECT_EQ(refused_language->status, 400);
  EXPECT_NE(refused_language->body.find("English only"), std::string::npos);

  const std::string speech = speech_sample(dir);
  const struct {
    const char* name;
    std::string audio;
  } unreadable[] = {
      {"a WebM header and nothing else", "\x1a\x45\xdf\xa3 not a recording"},
      {"a cut-off WebM recording", make_speech_sample(dir, "cut.webm").substr(0, 200)},
      {"text", "hello, this is not audio"},
      {"a video container", "RIFF\x10\x00\x00\x00AVI LIST" + speech.substr(16)},
      {"16 KB of WAV claiming one sample a second", make_wav({1, 1, 1, 16, false}, 8000, 1000)},
  };
  for (const auto& c : unreadable) {
    const auto answer = transcribe(bearer(token()), {{"file", c.audio, "audio.webm", "audio/webm"}});
    EXPECT_EQ(answer->status, 415) << c.name << ": " << answer->body;
    EXPECT_NE(answer->body.find("WAV, WebM, Ogg"), std::string::npos) << c.name;
  }

  ASSERT_EQ(run_command({"sox", (dir / "speech.wav").string(), (dir / "long.wav").string(), "repeat", "25"}), 0);
  std::ifstream long_file(dir / "long.wav", std::ios::binary);
  const std::string long_audio{std::istreambuf_iterator<char>(long_file), std::istreambuf_iterator<char>()};
  const auto too_long = transcribe(bearer(token()), {{"file", long_audio, "audio.wav", "audio/wav"}});
  EXPECT_EQ(too_long->status, 413);
  EXPECT_EQ(body_of(too_long).at("error").at("code"), "audio_too_long");
}

TEST_F(OfflineProxyTest, ErrorsQuoteOnlyTheStartOfALongValue) {
  auto form = page_form(speech_sample(dir));
  form[3].content = std::string(1024 * 1024, 'f');
  const auto answer = transcribe(bearer(token()), form);
  EXPECT_EQ(answer->status, 400);
  EXPECT_LT(answer->body.size(), 400u) << "the megabyte is not echoed";
  EXPECT_NE(answer->body.find("1048576 bytes"), std::string::npos) << answer->body;
}

TEST_F(OfflineProxyTest, DropsTheRecognitionOfAClientThatHungUp) {
  speech_sample(dir);
  ASSERT_EQ(run_command({"sox", (dir / "speech.wav").string(), (dir / "minute.wav").string(), "repeat", "19"}), 0);
  std::ifstream minute_file(dir / "minute.wav", std::ios::binary);
  const std::string minute{std::istreambuf_iterator<char>(minute_file), std::istreambuf_iterator<char>()};
  httplib::Client impatient(proxy->base_url());
  impatient.set_read_timeout(1);
  EXPECT_FALSE(impatient.Post(kTranscriptions, bearer(token()), page_form(minute))) << "the client gave up";
  EXPECT_TRUE(log_shows("transcription dropped: the client hung up"));
  // The one worker is free again for the next dictation.
  EXPECT_EQ(transcribe(bearer(token()), page_form(speech_sample(dir)))->status, 200);
}

TEST_F(OfflineProxyTest, StopsWithinSecondsWhileRecognizing) {
  speech_sample(dir);
  ASSERT_EQ(run_command({"sox", (dir / "speech.wav").string(), (dir / "minute.wav").string(), "repeat", "19"}), 0);
  std::ifstream minute_file(dir / "minute.wav", std::ios::binary);
  const std::string minute{std::istreambuf_iterator<char>(minute_file), std::istreambuf_iterator<char>()};
  std::thread waiting([&] { transcribe(bearer(token()), page_form(minute)); });
  ASSERT_TRUE(log_shows("transcription started"));
  EXPECT_EQ(proxy->stop(5s), 0) << "SIGTERM abandons the recognition and ends cleanly";
  waiting.join();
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
}  // namespace murmelo::server::testing
