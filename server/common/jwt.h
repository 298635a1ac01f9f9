#pragma once
// HS256 JSON Web Tokens: the sign-in service signs access tokens, the proxy checks them with the same secret.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace murmelo::server::jwt {

// What both services demand of an access token's `aud` and `role`.
inline constexpr std::string_view kAudience = "authenticated";
// How far a token's `iat` or `nbf` may lie ahead of the checking clock: the services may run on two machines.
inline constexpr std::int64_t kClockSkewSeconds = 30;

std::string sign_hs256(const nlohmann::json& claims, std::string_view secret);

// The claims of a token whose header names HS256, whose header and claims are JSON objects without a repeated
// member, whose signature matches, whose `exp` lies after `now_unix` and whose `nbf` and `iat`, when present, do
// not lie ahead of it (beyond the skew); otherwise the reason it was refused.
Result<nlohmann::json> verify_hs256(std::string_view token, std::string_view secret, std::int64_t now_unix);

// An access token of the sign-in service: verify_hs256 and also a non-empty text `sub` and `session_id`, and
// `aud` and `role` both "authenticated" (`aud` may be a list holding it).
Result<nlohmann::json> verify_access_token(std::string_view token, std::string_view secret, std::int64_t now_unix);

}  // namespace murmelo::server::jwt
