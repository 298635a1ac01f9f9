// The access-token verifier sees whatever a caller puts after "Bearer ": any text is refused or accepted without
// a crash, only a token signed with the secret is accepted, an accepted access token has the claims the services
// rely on, and claims survive signing and verifying unchanged.
#include "common/jwt.h"
#include "fuzz_check.h"
#include "fuzz_input.h"

namespace {
constexpr std::string_view kSecret = "fuzzing-secret-of-thirty-two-bytes!";
constexpr std::int64_t kNow = 1'800'000'000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto fields = murmelo::fuzz::split_fields(murmelo::fuzz::as_text(data, size), 2);
  const auto verified = murmelo::server::jwt::verify_hs256(fields[0], kSecret, kNow);
  // Only possible for a token this secret signed: then another secret must refuse it.
  if (verified.ok()) FUZZ_CHECK(!murmelo::server::jwt::verify_hs256(fields[0], "another-secret", kNow).ok());
  const auto access = murmelo::server::jwt::verify_access_token(fields[0], kSecret, kNow);
  if (access.ok()) {
    FUZZ_CHECK(verified.ok());
    const auto& claims = access.value();
    FUZZ_CHECK(claims.at("sub").is_string() && !claims.at("sub").get<std::string>().empty());
    FUZZ_CHECK(claims.at("session_id").is_string() && claims.at("role") == murmelo::server::jwt::kAudience);
  }
  // The second field as claims: whatever JSON object it is, a signed token carries it back unchanged.
  auto claims = nlohmann::json::parse(fields[1], nullptr, false);
  if (!claims.is_object()) return 0;
  claims["sub"] = "user";
  claims["exp"] = kNow + 60;
  // Times ahead of the clock are refused on purpose; the round trip is about everything else.
  claims.erase("nbf");
  claims.erase("iat");
  // A number past the double range reads as infinity and is written as null: such claims cannot round-trip.
  if (nlohmann::json::parse(claims.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), nullptr, false) !=
      claims) {
    return 0;
  }
  std::string token;
  try {
    token = murmelo::server::jwt::sign_hs256(claims, kSecret);
  } catch (const nlohmann::json::type_error&) {
    return 0;  // a claim text that is not UTF-8 cannot be signed; the service never makes one
  }
  const auto back = murmelo::server::jwt::verify_hs256(token, kSecret, kNow);
  FUZZ_CHECK(back.ok());
  FUZZ_CHECK(back.value() == claims);
  return 0;
}
