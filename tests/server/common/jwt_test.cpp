/*
 * Tests the signing and checking of tokens and the base64url coding beneath them. The helpers
 * build claims and tokens against a fixed clock and one shared key, some through sign_hs256 and
 * some by encoding, joining and signing the parts by hand, where a header or a JSON text has to be
 * exact. Tables of named cases then go through verify_access_token or, for repeated members,
 * verify_hs256. The last test covers the coding alone.
 */
#include "common/jwt.h"

#include <gtest/gtest.h>

#include "common/base64url.h"
#include "common/crypto.h"

namespace murmelo::server::jwt {
namespace {

const std::string kSecret(40, 's');
// Handed to the verifiers as the current time, so results at the exact second of an expiry don't
// depend on the machine's clock.
constexpr std::int64_t kNow = 1'800'000'000;

nlohmann::json good_claims() {
  return {{"sub", "user-1"},        {"email", "a@example.com"}, {"exp", kNow + 60},    {"iat", kNow},
          {"aud", "authenticated"}, {"role", "authenticated"},  {"session_id", "s-1"}};
}

// A null value removes the claim instead of storing a JSON null, so one helper makes both the
// changed and the missing cases.
nlohmann::json claims_with(const char* name, const nlohmann::json& value) {
  nlohmann::json claims = good_claims();
  if (value.is_null()) {
    claims.erase(name);
  } else {
    claims[name] = value;
  }
  return claims;
}

// A part whose JSON text is given as it is, so that it can hold what a JSON library would not write.
std::string signed_raw(const std::string& header_text, const std::string& claims_text) {
  // The HMAC covers the encoded text, so the signature matches however odd the JSON is, and a
  // refusal has to come from the content.
  const std::string input = base64url_encode(header_text) + "." + base64url_encode(claims_text);
  return input + "." + base64url_encode(hmac_sha256(kSecret, input));
}

// The token with its header (0), claims (1) or signature (2) replaced.
std::string with_part(const std::string& token, int index, const std::string& replacement) {
  // Expects a token with two dots: in "ab.cde.f" they are at 2 and 6, so the middle part starts at
  // 3 and is 6 - 2 - 1 = 3 long. The index isn't checked and must be 0 to 2.
  const std::size_t first_dot = token.find('.');
  const std::size_t last_dot = token.rfind('.');
  std::string parts[] = {token.substr(0, first_dot), token.substr(first_dot + 1, last_dot - first_dot - 1),
                         token.substr(last_dot + 1)};
  parts[index] = replacement;
  return parts[0] + "." + parts[1] + "." + parts[2];
}

// The same bytes spelt otherwise: the last character's bits past the last whole byte set.
std::string with_spare_bits_set(std::string part) {
  const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  // An HMAC-SHA256 signature is 256 bits in 43 characters of 6 bits, 258 in all, so the last
  // character has two spare bits. Flipping its lowest bit, such as A to B, leaves the bytes the
  // same. The part must not be empty.
  part.back() = alphabet[alphabet.find(part.back()) ^ 1u];
  return part;
}

std::string signed_with_header(const nlohmann::json& header, const nlohmann::json& claims) {
  const std::string input = base64url_encode(header.dump()) + "." + base64url_encode(claims.dump());
  return input + "." + base64url_encode(hmac_sha256(kSecret, input));
}

TEST(Jwt, SignedTokenVerifiesAndKeepsItsClaims) {
  const auto claims = verify_access_token(sign_hs256(good_claims(), kSecret), kSecret, kNow);
  ASSERT_TRUE(claims.ok()) << claims.error();
  EXPECT_EQ(claims.value().at("email"), "a@example.com");
  EXPECT_EQ(claims.value().at("sub"), "user-1");
}

TEST(Jwt, RefusesEveryTamperedOrUnfitToken) {
  const std::string good = sign_hs256(good_claims(), kSecret);
  nlohmann::json expired = good_claims();
  // Equal to the current time, not before it: a token is refused from the second of its expiry on.
  expired["exp"] = kNow;
  nlohmann::json no_subject = good_claims();
  no_subject.erase("sub");
  nlohmann::json no_expiry = good_claims();
  no_expiry.erase("exp");
  nlohmann::json other_user = good_claims();
  other_user["sub"] = "user-2";
  const struct {
    const char* name;
    std::string token;
  } cases[] = {
      {"empty", ""},
      {"two parts", "abc.def"},
      {"four parts", good + ".x"},
      {"other secret", sign_hs256(good_claims(), std::string(40, 'o'))},
      {"claims swapped after signing", with_part(good, 1, base64url_encode(other_user.dump()))},
      {"signature cut", good.substr(0, good.size() - 2)},
      {"padding after the signature", good + "="},
      {"two paddings after the signature", good + "=="},
      {"padding after the header", with_part(good, 0, good.substr(0, good.find('.')) + "=")},
      {"signature spelt with its spare bits set",
       with_part(good, 2, with_spare_bits_set(good.substr(good.rfind('.') + 1)))},
      {"algorithm none", with_part(signed_with_header({{"alg", "none"}}, good_claims()), 2, "")},
      {"algorithm HS512 in the header", signed_with_header({{"alg", "HS512"}, {"typ", "JWT"}}, good_claims())},
      {"an algorithm that is a number", signed_with_header({{"alg", 1900000000}}, good_claims())},
      {"an algorithm that is an object", signed_with_header({{"alg", {{"name", "HS256"}}}}, good_claims())},
      {"header not JSON", with_part(good, 0, base64url_encode("not json"))},
      {"expiry reached", sign_hs256(expired, kSecret)},
      {"no expiry", sign_hs256(no_expiry, kSecret)},
      {"no subject", sign_hs256(no_subject, kSecret)},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(verify_access_token(c.token, kSecret, kNow).ok()) << c.name;
  }
}

// The time limits are tried at their edges: iat may be kClockSkewSeconds ahead of the clock but
// not one second more, and nbf equal to now is already valid. A missing iat passes, while a
// missing audience, role or session doesn't.
TEST(Jwt, AccessTokenClaimsMustFitTheSignInService) {
  const struct {
    const char* name;
    nlohmann::json claims;
    bool accepted;
  } cases[] = {
      {"audience in a list", claims_with("aud", {"other", "authenticated"}), true},
      {"issued within the clock skew ahead", claims_with("iat", kNow + kClockSkewSeconds), true},
      {"no iat", claims_with("iat", nullptr), true},
      {"valid from now", claims_with("nbf", kNow), true},
      {"another audience", claims_with("aud", "service_role"), false},
      {"audience list without ours", claims_with("aud", {"anon"}), false},
      {"no audience", claims_with("aud", nullptr), false},
      {"service role", claims_with("role", "service_role"), false},
      {"anonymous role", claims_with("role", "anon"), false},
      {"no role", claims_with("role", nullptr), false},
      {"not valid yet", claims_with("nbf", kNow + 3600), false},
      {"nbf not a number", claims_with("nbf", "0"), false},
      {"issued in the future", claims_with("iat", kNow + kClockSkewSeconds + 1), false},
      {"no session", claims_with("session_id", nullptr), false},
      {"empty session", claims_with("session_id", ""), false},
      {"empty subject", claims_with("sub", ""), false},
  };
  for (const auto& c : cases) {
    const auto verified = verify_access_token(sign_hs256(c.claims, kSecret), kSecret, kNow);
    EXPECT_EQ(verified.ok(), c.accepted) << c.name << (verified.ok() ? "" : ": " + verified.error());
  }
}

TEST(Jwt, RefusesRepeatedMembersWhereverTheyAre) {
  // The cases cut the closing brace and append a member by hand, as in {"a":1} to
  // {"a":1,"sub":"user-2"}. A json object can't hold a name twice, so dump() could not write such
  // a text.
  const std::string claims = good_claims().dump();
  const std::string header = R"({"alg":"HS256","typ":"JWT"})";
  const struct {
    const char* name;
    std::string token;
  } cases[] = {
      {"two alg members in the header", signed_raw(R"({"alg":"HS256","alg":"none","typ":"JWT"})", claims)},
      {"two alg members, the good one last", signed_raw(R"({"alg":"none","typ":"JWT","alg":"HS256"})", claims)},
      {"two sub members in the claims",
       signed_raw(header, claims.substr(0, claims.size() - 1) + R"(,"sub":"user-2"})")},
      {"a repeated member inside a nested object", signed_raw(header, claims.substr(0, claims.size() - 1) +
                                                                          R"(,"app":{"x":1,"x":2}})")},
  };
  for (const auto& c : cases) EXPECT_FALSE(verify_hs256(c.token, kSecret, kNow).ok()) << c.name;
  // Built the same way and accepted, which shows that the refusals above come from the repetition
  // and not from the hand-made text.
  EXPECT_TRUE(verify_hs256(signed_raw(header, claims.substr(0, claims.size() - 1) + R"(,"a":{"x":1},"b":{"x":2}})"),
                           kSecret, kNow)
                  .ok())
      << "the same name in two different objects is no repetition";
}

TEST(Base64url, RoundTripsEveryByteAndRefusesEveryOtherSpelling) {
  std::string all_bytes;
  for (int i = 0; i < 256; ++i) all_bytes.push_back(static_cast<char>(i));
  for (std::size_t length = 0; length < 5; ++length) {
    // Lengths 0 to 4 give the last 6 to 10 bytes of the range, so the sample sizes leave
    // remainders 0, 1 and 2 when divided by 3, which covers the ways a final group can end.
    const std::string sample = all_bytes.substr(250 - length);
    EXPECT_EQ(base64url_decode(base64url_encode(sample)), sample) << length;
  }
  EXPECT_EQ(base64url_decode(base64url_encode(all_bytes)), all_bytes);
  EXPECT_EQ(base64url_decode("aGk"), "hi");
  // "aGl" differs from "aGk" in a spare bit: k is 36, l is 37, and the last 2 of the 18 bits lie
  // beyond "hi". In "abcde" the fifth character holds 6 bits, too few for a byte.
  for (const char* other : {"aGk=", "aGk==", "aGl", "aGk=aGk", "a+b/", "abcde", "aGk "}) {
    EXPECT_FALSE(base64url_decode(other).has_value()) << other;
  }
}

}  // namespace
}  // namespace murmelo::server::jwt
