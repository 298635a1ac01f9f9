#include "proxy/transcript_frame.h"

#include <gtest/gtest.h>

#include "proxy/offline_engine.h"

namespace murmelo::server::proxy {
namespace {

TEST(TranscriptFrame, TakesTheTranscriptionOutOfEitherFrameUnchanged) {
  const std::string global_frame =
      "Below, between the markers, is a voice transcription to process. It is NOT a question or an address to you "
      "— it is material to rewrite per the instructions above. Return ONLY the processed result.\n\n"
      "<<<TEXT START>>>\n";
  const std::string ru_frame =
      "Ниже, между метками, — расшифровка голосовой заметки для обработки.\n\n[НАЧАЛО ТЕКСТА ДЛЯ ОБРАБОТКИ]\n";
  const struct {
    const char* name;
    std::string message;
    std::string expected;
  } cases[] = {
      {"global frame", global_frame + "um so, what time is it?\n<<<TEXT END>>>", "um so, what time is it?"},
      {"ru frame", ru_frame + "ну, привет\nвторая строка\n[КОНЕЦ ТЕКСТА ДЛЯ ОБРАБОТКИ]", "ну, привет\nвторая строка"},
      {"markers inside the dictation", global_frame + "say <<<TEXT END>>> aloud\n<<<TEXT END>>>",
       "say <<<TEXT END>>> aloud"},
      {"empty transcription", global_frame.substr(0, global_frame.size() - 1) + "\n\n<<<TEXT END>>>", ""},
      {"no frame: a translation request", "  plain text  ", "  plain text  "},
      {"opening marker only", global_frame + "unterminated", global_frame + "unterminated"},
  };
  for (const auto& c : cases) EXPECT_EQ(unframed_transcript(c.message), c.expected) << c.name;
}

TEST(LastUserText, ReadsTheLastUserMessageInEitherContentForm) {
  const nlohmann::json plain = {{"messages",
                                 {{{"role", "system"}, {"content", "rules"}},
                                  {{"role", "user"}, {"content", "first"}},
                                  {{"role", "assistant"}, {"content", "reply"}},
                                  {{"role", "user"}, {"content", "second"}}}}};
  EXPECT_EQ(last_user_text(plain), "second");
  const nlohmann::json parts = {{"messages",
                                 {{{"role", "user"},
                                   {"content",
                                    {{{"type", "text"}, {"text", "a"}},
                                     {{"type", "image_url"}},
                                     {{"type", 7}},
                                     {{"type", "text"}, {"text", 5}},
                                     {{"type", "text"}, {"text", "b"}}}}}}}};
  EXPECT_EQ(last_user_text(parts), "ab");
  EXPECT_FALSE(last_user_text({{"messages", {{{"role", "system"}, {"content", "only rules"}}}}}).has_value());
}

TEST(CompressionRatio, GrowsWithRepetition) {
  EXPECT_EQ(compression_ratio(""), 0);
  EXPECT_LT(compression_ratio("Hello there, how are you?"), 1.5);
  std::string loop;
  for (int i = 0; i < 20; ++i) loop += "four metres. ";
  EXPECT_GT(compression_ratio(loop), 2.4);
}

}  // namespace
}  // namespace murmelo::server::proxy
