#include "core/unicode_text.h"

#include <algorithm>

#include "core/unicode_lowercase_runs.h"

namespace murmelo {
namespace {

struct LeadByte {
  int length;               // 0: the byte cannot start a sequence
  unsigned char second_lo;  // the second byte's range is narrower after some lead bytes
  unsigned char second_hi;
};

LeadByte classify_lead(unsigned char lead) {
  if (lead < 0x80) return {1, 0, 0};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};  // keeps surrogates out
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};  // keeps code points at or below U+10FFFF
  return {0, 0, 0};
}

// Decodes the sequence at `pos`; on an ill-formed one, answers U+FFFD and `valid` false. Advances `pos` past the
// sequence or past its maximal well-formed prefix.
char32_t decode_one(std::string_view utf8, std::size_t& pos, bool& valid) {
  const auto lead = static_cast<unsigned char>(utf8[pos]);
  const LeadByte kind = classify_lead(lead);
  if (kind.length == 1) {
    ++pos;
    return lead;
  }
  if (kind.length == 0) {
    ++pos;
    valid = false;
    return kReplacementCharacter;
  }
  char32_t code_point = lead & (0x7Fu >> kind.length);
  for (int k = 1; k < kind.length; ++k) {
    const std::size_t at = pos + static_cast<std::size_t>(k);
    const unsigned char lo = k == 1 ? kind.second_lo : 0x80;
    const unsigned char hi = k == 1 ? kind.second_hi : 0xBF;
    if (at >= utf8.size() || static_cast<unsigned char>(utf8[at]) < lo || static_cast<unsigned char>(utf8[at]) > hi) {
      pos = at;
      valid = false;
      return kReplacementCharacter;
    }
    code_point = (code_point << 6) | (static_cast<unsigned char>(utf8[at]) & 0x3Fu);
  }
  pos += static_cast<std::size_t>(kind.length);
  return code_point;
}

std::u32string decode(std::string_view utf8, bool& valid) {
  std::u32string text;
  text.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) text.push_back(decode_one(utf8, pos, valid));
  return text;
}

char32_t lower_one(char32_t code_point) {
  const auto& runs = unicode_detail::kLowercaseRuns;
  const auto run = std::upper_bound(runs.begin(), runs.end(), code_point,
                                    [](char32_t value, const auto& r) { return value < r.first; });
  if (run == runs.begin()) return code_point;
  const auto& found = *std::prev(run);
  if (code_point > found.last || (code_point - found.first) % found.stride != 0) return code_point;
  return static_cast<char32_t>(static_cast<std::int64_t>(code_point) + found.delta);
}

}  // namespace

std::u32string decode_utf8_lossy(std::string_view utf8) {
  bool valid = true;
  return decode(utf8, valid);
}

std::optional<std::u32string> decode_utf8_strict(std::string_view utf8) {
  bool valid = true;
  std::u32string text = decode(utf8, valid);
  if (!valid) return std::nullopt;
  return text;
}

std::string encode_utf8(std::u32string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  const auto put = [&utf8](char32_t bits) { utf8.push_back(static_cast<char>(bits)); };
  for (char32_t cp : text) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementCharacter;
    if (cp < 0x80) {
      put(cp);
    } else if (cp < 0x800) {
      put(0xC0 | (cp >> 6));
      put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      put(0xE0 | (cp >> 12));
      put(0x80 | ((cp >> 6) & 0x3F));
      put(0x80 | (cp & 0x3F));
    } else {
      put(0xF0 | (cp >> 18));
      put(0x80 | ((cp >> 12) & 0x3F));
      put(0x80 | ((cp >> 6) & 0x3F));
      put(0x80 | (cp & 0x3F));
    }
  }
  return utf8;
}

std::string latin1_to_utf8(std::string_view latin1) {
  std::u32string text;
  for (char byte : latin1) text += static_cast<char32_t>(static_cast<unsigned char>(byte));
  return encode_utf8(text);
}

std::string utf8_to_latin1(std::string_view utf8) {
  std::string latin1;
  for (char32_t code_point : decode_utf8_lossy(utf8)) {
    latin1 += code_point <= 0xFF ? static_cast<char>(code_point) : '?';
  }
  return latin1;
}

bool is_unicode_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

std::u32string_view trim_unicode_white_space(std::u32string_view text) {
  while (!text.empty() && is_unicode_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_unicode_white_space(text.back())) text.remove_suffix(1);
  return text;
}

std::u32string to_lower_unicode(std::u32string_view text) {
  constexpr char32_t kCapitalIWithDot = 0x0130;
  constexpr char32_t kCombiningDotAbove = 0x0307;
  std::u32string lowered;
  lowered.reserve(text.size());
  for (char32_t cp : text) {
    if (cp == kCapitalIWithDot) {
      lowered.push_back(U'i');
      lowered.push_back(kCombiningDotAbove);
    } else {
      lowered.push_back(lower_one(cp));
    }
  }
  return lowered;
}

std::u32string cut_to_window_title_buffer(std::u32string_view title) {
  constexpr std::size_t kUnitLimit = kWindowTitleUnits - 1;
  std::u32string cut;
  std::size_t units = 0;
  for (char32_t cp : title) {
    const std::size_t width = cp >= 0x10000 ? 2 : 1;
    if (units + width > kUnitLimit) {
      if (units < kUnitLimit) cut.push_back(kReplacementCharacter);  // the lone high surrogate left in the buffer
      break;
    }
    cut.push_back(cp);
    units += width;
  }
  return cut;
}

}  // namespace murmelo
