#include "core/unicode_text.h"

#include <gtest/gtest.h>

#include <string>

namespace murmelo {
namespace {

std::string lower(std::string_view utf8) { return encode_utf8(to_lower_unicode(decode_utf8_lossy(utf8))); }

TEST(UnicodeLowerCase, MapsEveryScriptNotJustAscii) {
  const struct {
    const char* name;
    const char* text;
    const char* lowered;
  } cases[] = {
      {"ASCII", "Outlook.EXE", "outlook.exe"},
      {"Cyrillic", "ВВЕДИТЕ ПАРОЛЬ, ЁЖ", "введите пароль, ёж"},
      {"Cyrillic supplement", "ЀЏѠҐ", "ѐџѡґ"},
      {"Latin-1 and Extended-A", "ÀÉÎÕÜĀŁŽ", "àéîõüāłž"},
      {"Greek, capital sigma stays medial", "ΑΒΓΣ", "αβγσ"},
      {"title-case digraph", "ǅ", "ǆ"},
      {"capital sharp s", "ẞ", "ß"},
      {"Georgian Mtavruli", "Ა", "ა"},
      {"Kelvin sign", "K", "k"},
      {"dotted capital I becomes two code points", "İ", "i\u0307"},
      {"outside the basic plane (Deseret)", "𐐀𐐁", "𐐨𐐩"},
      {"nothing to lower", "пароль 123 ß ✓", "пароль 123 ß ✓"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lower(c.text), c.lowered);
  }
}

TEST(Utf8Decoding, IllFormedBytesBecomeOneReplacementPerMaximalSubpart) {
  const struct {
    const char* name;
    std::string bytes;
    std::u32string decoded;
  } cases[] = {
      {"stray byte", "a\xFF" "b", U"a\uFFFDb"},
      {"truncated three-byte sequence", "\xE2\x82", U"\uFFFD"},
      {"truncated sequence before ASCII", "\xE2\x82" "a", U"\uFFFDa"},
      {"encoded surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
      {"overlong slash", "\xC0\xAF", U"\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"well-formed, all widths", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", U"a\u00E9\u20AC\U0001F600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(decode_utf8_lossy(c.bytes) == c.decoded);
    EXPECT_EQ(decode_utf8_strict(c.bytes).has_value(), c.decoded.find(kReplacementCharacter) == std::u32string::npos);
  }
}

TEST(Utf8Encoding, RoundTripsEveryWidth) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF";
  EXPECT_EQ(encode_utf8(decode_utf8_lossy(text)), text);
  EXPECT_EQ(encode_utf8(U"\xD800"), "\xEF\xBF\xBD");  // a lone surrogate is never written as such
}

TEST(Latin1Text, EveryByteIsItsOwnCodePointAndWhatLatin1CannotCarryIsAQuestionMark) {
  EXPECT_EQ(latin1_to_utf8("caf\xE9 \xA0\xFF"), "caf\u00E9 \u00A0\u00FF");
  EXPECT_EQ(utf8_to_latin1("caf\u00E9 \u00A0\u00FF"), "caf\xE9 \xA0\xFF");
  EXPECT_EQ(utf8_to_latin1("\u20AC \u4E2D\U0001F600 \u0100"), "? ?? ?");  // one "?" per character, any width
  EXPECT_EQ(utf8_to_latin1("a\xC3"), "a?");                                 // cut off inside a character
  std::string every_byte;
  for (int byte = 1; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  EXPECT_EQ(utf8_to_latin1(latin1_to_utf8(every_byte)), every_byte);
}

TEST(UnicodeWhiteSpace, TrimsTheWhiteSpacePropertyOnly) {
  EXPECT_TRUE(trim_unicode_white_space(U"\u00A0\u3000\t ctrl \u2028\u0085") == U"ctrl");
  EXPECT_TRUE(trim_unicode_white_space(U"\u200Bctrl") == U"\u200Bctrl");  // zero-width space is not white space
  EXPECT_TRUE(trim_unicode_white_space(U" \n ").empty());
}

TEST(WindowTitleCut, KeepsWhatA256UnitUtf16BufferHolds) {
  const std::u32string basic(300, U'я');
  EXPECT_EQ(cut_to_window_title_buffer(basic).size(), 255u);

  const std::u32string pairs(200, U'\U0001F600');  // two UTF-16 units each
  EXPECT_TRUE(cut_to_window_title_buffer(pairs) == std::u32string(127, U'\U0001F600') + kReplacementCharacter);

  const std::u32string exact = std::u32string(253, U'a') + U'\U0001F600';
  EXPECT_TRUE(cut_to_window_title_buffer(exact) == exact);

  EXPECT_TRUE(cut_to_window_title_buffer(U"short") == U"short");
}

}  // namespace
}  // namespace murmelo
