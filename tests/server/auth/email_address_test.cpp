/*
 * Table-driven tests that pin down what normalized_email accepts and what it refuses. The first
 * test feeds it differently written but valid addresses and compares the result byte for byte with
 * one canonical spelling; the second feeds it malformed, deceptive or oversized input and expects
 * an error. The two tables meet at the limits: a local part of 64 characters passes and one of 65
 * fails. Non-ASCII text is written as UTF-8 byte escapes, so the cases do not depend on the
 * encoding of the source.
 */
#include "auth/email_address.h"

#include <gtest/gtest.h>

namespace murmelo::server::auth {
namespace {

TEST(NormalizedEmail, EquivalentFormsBecomeOneAddress) {
  const struct {
    const char* name;
    std::string input;
    // A null pointer means the input must come back unchanged, which spares the computed 76-byte
    // address a second spelling.
    const char* expected;
  } cases[] = {
      {"trimmed and lower-cased", "  Someone@Example.COM ", "someone@example.com"},
      {"plus and dots kept", "a.b+c@sub.example.org", "a.b+c@sub.example.org"},
      {"trailing dot of the domain", "a@example.com.", "a@example.com"},
      {"trailing ideographic full stop", "a@example.com\xE3\x80\x82", "a@example.com"},
      {"trailing fullwidth full stop", "a@example.com\xEF\xBC\x8E", "a@example.com"},
      {"composed accent", "j\xC3\xA9r\xC3\xB4me@example.com", "j\xC3\xA9r\xC3\xB4me@example.com"},
      {"decomposed accent composed (NFC)", "je\xCC\x81ro\xCC\x82me@example.com", "j\xC3\xA9r\xC3\xB4me@example.com"},
      {"capital accented letter", "J\xC3\x89R\xC3\x94ME@example.com", "j\xC3\xA9r\xC3\xB4me@example.com"},
      {"Unicode domain in its ASCII form", "a@b\xC3\xBC" "cher.example", "a@xn--bcher-kva.example"},
      {"ASCII form of that domain as it is", "a@xn--bcher-kva.example", "a@xn--bcher-kva.example"},
      {"all-Cyrillic address", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD@\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84",
       "\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD@xn--e1afmkfd.xn--p1ai"},
      {"Latin with Japanese", "tanaka\xE7\x94\xB0\xE4\xB8\xAD@example.jp", "tanaka\xE7\x94\xB0\xE4\xB8\xAD@example.jp"},
      {"local part of 64 characters", std::string(64, 'a') + "@example.com", nullptr},
  };
  for (const auto& c : cases) {
    const auto normalized = normalized_email(c.input);
    // ASSERT rather than EXPECT, because value() is read next; a refusal here ends the test and
    // leaves the later rows unchecked.
    ASSERT_TRUE(normalized.ok()) << c.name << ": " << normalized.error();
    EXPECT_EQ(normalized.value(), c.expected ? std::string(c.expected) : c.input) << c.name;
  }
}

TEST(NormalizedEmail, RefusesLookAlikesHiddenCharactersAndOverlongParts) {
  // 63 is the longest label used without being the reason for refusal. Four of them give 2 + 4 *
  // 63 + 3 + 4 = 261 characters, so that row breaks only the total limit of 254, while the
  // 64-character row breaks the label limit.
  const std::string label63(63, 'd');
  const struct {
    const char* name;
    // Holds a std::string so that a row can contain a NUL: the explicit length 15 keeps the bytes
    // after it, where a plain literal would end at "a".
    std::string input;
  } cases[] = {
      {"no dot in the domain", "a@localhost"},
      {"nothing before @", "@example.com"},
      {"two @", "a@@example.com"},
      {"space inside", "a@exa mple.com"},
      {"a line break and a second line", "a@example.com\notp x@y.z 123456"},
      {"empty", ""},
      {"Cyrillic a in a Latin word", "p\xD0\xB0ypal@example.com"},
      {"Cyrillic o in a Latin domain label", "a@g\xD0\xBEogle.com"},
      {"zero-width space", "a\xE2\x80\x8B@example.com"},
      {"zero-width joiner", "ab\xE2\x80\x8D@example.com"},
      {"byte-order mark", "\xEF\xBB\xBF" "a@example.com"},
      {"soft hyphen", "a\xC2\xAD" "b@example.com"},
      {"right-to-left override", "a\xE2\x80\xAE" "b@example.com"},
      {"no-break space", "a\xC2\xA0" "b@example.com"},
      {"control character", std::string("a\x01" "b@example.com")},
      {"NUL", std::string("a\0b@example.com", 15)},
      {"invalid UTF-8", "a\xC3@example.com"},
      {"local part of 65 characters", std::string(65, 'a') + "@example.com"},
      {"domain label of 64 characters", "a@" + std::string(64, 'd') + ".com"},
      {"domain label of 300 characters", "a@" + std::string(300, 'd') + ".com"},
      {"address over 254 characters", "a@" + label63 + "." + label63 + "." + label63 + "." + label63 + ".com"},
      {"leading dot", ".a@example.com"},
      {"two dots in a row", "a..b@example.com"},
      {"angle brackets", "<a@example.com>"},
      {"a quote", "a\"b@example.com"},
      {"underscore in the domain", "a@ex_ample.com"},
      {"empty domain label", "a@example..com"},
      {"two trailing dots", "a@example.com.."},
      {"a trailing dot after a full stop", "a@example.com\xE3\x80\x82."},
      {"three trailing dots", "a@example.com..."},
      {"only the root's dot as the domain", "a@."},
      {"a single label with the root's dot", "a@localhost."},
      {"a whole megabyte", std::string(1 << 20, 'a') + "@example.com"},
  };
  for (const auto& c : cases) {
    const auto normalized = normalized_email(c.input);
    // EXPECT lets the remaining rows run after a wrongly accepted address, so error() needs the
    // guard below.
    EXPECT_FALSE(normalized.ok()) << c.name << " became " << (normalized.ok() ? normalized.value() : "");
    if (!normalized.ok()) {
      // The bound holds for the megabyte row too, so an error message cannot echo the whole input.
      EXPECT_LT(normalized.error().size(), 80u) << c.name;
    }
  }
}

}  // namespace
}  // namespace murmelo::server::auth
