// Unicode text as the core needs it: UTF-8 decoding and encoding, white space, full lower-casing, and the cut of a
// window title to what a 256-unit UTF-16 buffer holds. No locale is consulted, so every platform lower-cases alike.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace murmelo {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// Every ill-formed sequence becomes one U+FFFD per maximal subpart, as the Unicode standard recommends.
std::u32string decode_utf8_lossy(std::string_view utf8);
// No value when the text is not well-formed UTF-8.
std::optional<std::u32string> decode_utf8_strict(std::string_view utf8);
std::string encode_utf8(std::u32string_view text);

// ISO 8859-1, the X selection's STRING target: every byte is the code point of the same number.
std::string latin1_to_utf8(std::string_view latin1);
// Characters outside Latin-1 (and ill-formed sequences) become "?", as Latin-1 cannot carry them.
std::string utf8_to_latin1(std::string_view utf8);

// The White_Space property, the set that trimming uses.
bool is_unicode_white_space(char32_t code_point);
std::u32string_view trim_unicode_white_space(std::u32string_view text);

// Full lower-case mapping: one-to-one mappings plus U+0130 -> "i" U+0307. Capital sigma always becomes the medial
// form: the texts lowered here are only searched for fixed words, where the final form makes no difference.
std::u32string to_lower_unicode(std::u32string_view text);

// What GetWindowTextW with a buffer of this many UTF-16 units gives: at most kWindowTitleUnits - 1 units, and a
// surrogate pair cut in half leaves U+FFFD in its place.
inline constexpr std::size_t kWindowTitleUnits = 256;
std::u32string cut_to_window_title_buffer(std::u32string_view title);

}  // namespace murmelo
