#include "auth/email_address.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/idna.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

namespace murmelo::server::auth {
namespace {

// RFC 5321: a path holds at most 256 octets with its angle brackets, a local part 64.
constexpr std::size_t kLongestAddress = 254;
constexpr std::size_t kLongestLocalPart = 64;
// Anything longer is refused before any Unicode work.
constexpr std::size_t kLongestInput = 1024;

bool is_hidden_or_control(UChar32 c) {
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_UNASSIGNED:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return true;
    default:
      return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || u_isUWhiteSpace(c);
  }
}

// The code points of valid UTF-8, or nothing.
std::optional<std::vector<UChar32>> code_points(std::string_view text) {
  std::vector<UChar32> points;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t at = 0; at < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    if (c < 0) return std::nullopt;
    points.push_back(c);
  }
  return points;
}

// Letters of one writing system, or of the mixes Unicode's "highly restrictive" level allows (Latin with the
// scripts written together in Chinese, Japanese or Korean): "pаypal" with a Cyrillic "а" is refused.
bool is_single_script(const std::vector<UChar32>& points) {
  std::set<UScriptCode> scripts;
  for (const UChar32 c : points) {
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    if (U_SUCCESS(status) && script != USCRIPT_COMMON && script != USCRIPT_INHERITED) scripts.insert(script);
  }
  if (scripts.size() <= 1) return true;
  const std::set<UScriptCode> allowed_mixes[] = {
      {USCRIPT_LATIN, USCRIPT_HAN, USCRIPT_HIRAGANA, USCRIPT_KATAKANA},
      {USCRIPT_LATIN, USCRIPT_HAN, USCRIPT_BOPOMOFO},
      {USCRIPT_LATIN, USCRIPT_HAN, USCRIPT_HANGUL},
  };
  return std::any_of(std::begin(allowed_mixes), std::end(allowed_mixes), [&](const auto& mix) {
    return std::includes(mix.begin(), mix.end(), scripts.begin(), scripts.end());
  });
}

// The characters RFC 5322 allows in an unquoted local part; letters beyond ASCII are allowed as RFC 6531 does.
bool is_local_part_character(UChar32 c) {
  if (c > 0x7F) return true;
  static constexpr std::string_view kSymbols = "!#$%&'*+-/=?^_`{|}~.";
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || kSymbols.find(static_cast<char>(c)) != kSymbols.npos;
}

std::string_view trimmed(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// NFC, lower case, and NFC again since lower-casing can undo a composition.
std::optional<std::string> folded(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::nullopt;
  icu::UnicodeString unicode = nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(),
                                                                                            static_cast<std::int32_t>(text.size()))),
                                              status);
  unicode.toLower(icu::Locale::getRoot());
  unicode = nfc->normalize(unicode, status);
  if (U_FAILURE(status)) return std::nullopt;
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

Result<std::string> ascii_domain(std::string_view domain) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<icu::IDNA> idna(icu::IDNA::createUTS46Instance(
      UIDNA_USE_STD3_RULES | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, status));
  if (U_FAILURE(status)) return fail("the domain cannot be checked");
  std::string ascii;
  icu::StringByteSink<std::string> sink(&ascii);
  icu::IDNAInfo info;
  idna->nameToASCII_UTF8(icu::StringPiece(domain.data(), static_cast<std::int32_t>(domain.size())), sink, info,
                         status);
  if (U_FAILURE(status) || info.hasErrors()) return fail("the domain is not a valid host name");
  return ascii;
}

}  // namespace

Result<std::string> normalized_email(std::string_view text) {
  text = trimmed(text);
  if (text.empty()) return fail("the address is empty");
  if (text.size() > kLongestInput) return fail("the address is too long");
  const auto raw_points = code_points(text);
  if (!raw_points) return fail("the address is not valid UTF-8");
  if (std::any_of(raw_points->begin(), raw_points->end(), is_hidden_or_control))
    return fail("the address holds invisible, space or control characters");
  const auto folded_text = folded(text);
  if (!folded_text) return fail("the address cannot be normalised");
  const std::string& address = *folded_text;

  const std::size_t at = address.find('@');
  if (at == std::string::npos || address.find('@', at + 1) != std::string::npos)
    return fail("the address needs exactly one @");
  const std::string local = address.substr(0, at);
  const std::string domain = address.substr(at + 1);

  const auto local_points = code_points(local).value_or(std::vector<UChar32>{});
  if (local.empty() || local.size() > kLongestLocalPart) return fail("the part before @ is empty or too long");
  if (!std::all_of(local_points.begin(), local_points.end(), is_local_part_character) || local.front() == '.' ||
      local.back() == '.' || local.find("..") != std::string::npos)
    return fail("the part before @ holds characters an address cannot have");
  if (!is_single_script(local_points)) return fail("the part before @ mixes writing systems");

  std::size_t label_start = 0;
  while (label_start <= domain.size()) {
    const std::size_t label_end = std::min(domain.find('.', label_start), domain.size());
    if (!is_single_script(code_points(domain.substr(label_start, label_end - label_start)).value_or(std::vector<UChar32>{})))
      return fail("a part of the domain mixes writing systems");
    label_start = label_end + 1;
  }
  // The host name mapping refuses an empty label but the last, and turns every way of writing a dot (an
  // ideographic full stop too) into one, so only here can the root's dot be dropped once and for all:
  // "example.com." names the same host as "example.com", and "example.com.." names none.
  auto ascii = ascii_domain(domain);
  if (!ascii.ok()) return fail(ascii.error());
  std::string host = std::move(ascii).value();
  if (!host.empty() && host.back() == '.') host.pop_back();
  if (host.find('.') == std::string::npos) return fail("the domain needs a dot");

  std::string normalized = local + "@" + host;
  if (normalized.size() > kLongestAddress) return fail("the address is too long");
  return normalized;
}

}  // namespace murmelo::server::auth
