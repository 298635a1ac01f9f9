#include "common/jwt.h"

#include <vector>

#include "common/base64url.h"
#include "common/crypto.h"

namespace murmelo::jwt {
namespace {

std::vector<std::string_view> split_on_dots(std::string_view token) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t dot = token.find('.'); dot != std::string_view::npos; dot = token.find('.', start)) {
    parts.push_back(token.substr(start, dot - start));
    start = dot + 1;
  }
  parts.push_back(token.substr(start));
  return parts;
}

std::optional<nlohmann::json> decode_json_part(std::string_view part) {
  const auto bytes = base64url_decode(part);
  if (!bytes) return std::nullopt;
  auto parsed = nlohmann::json::parse(*bytes, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

}  // namespace

std::string sign_hs256(const nlohmann::json& claims, std::string_view secret) {
  static const nlohmann::json kHeader = {{"alg", "HS256"}, {"typ", "JWT"}};
  const std::string signing_input = base64url_encode(kHeader.dump()) + "." + base64url_encode(claims.dump());
  return signing_input + "." + base64url_encode(hmac_sha256(secret, signing_input));
}

Result<nlohmann::json> verify_hs256(std::string_view token, std::string_view secret, std::int64_t now_unix) {
  const auto parts = split_on_dots(token);
  if (parts.size() != 3) return Failure{"malformed token"};
  const auto header = decode_json_part(parts[0]);
  if (!header) return Failure{"malformed token header"};
  // Only HS256 is accepted: trusting the header's choice is how "none" and key-confusion attacks get in.
  if (header->value("alg", "") != "HS256") return Failure{"unsupported token algorithm"};
  const std::string_view signing_input = token.substr(0, parts[0].size() + 1 + parts[1].size());
  const auto signature = base64url_decode(parts[2]);
  if (!signature || !equal_in_constant_time(*signature, hmac_sha256(secret, signing_input))) {
    return Failure{"bad token signature"};
  }
  auto claims = decode_json_part(parts[1]);
  if (!claims) return Failure{"malformed token claims"};
  const auto exp = claims->find("exp");
  if (exp == claims->end() || !exp->is_number()) return Failure{"token without expiry"};
  if (exp->get<double>() <= static_cast<double>(now_unix)) return Failure{"token expired"};
  const auto sub = claims->find("sub");
  if (sub == claims->end() || !sub->is_string() || sub->get<std::string>().empty()) {
    return Failure{"token without subject"};
  }
  return std::move(*claims);
}

}  // namespace murmelo::jwt
