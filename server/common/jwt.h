#pragma once
// HS256 JSON Web Tokens: the sign-in service signs access tokens, the proxy checks them with the same secret.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace murmelo::jwt {

std::string sign_hs256(const nlohmann::json& claims, std::string_view secret);

// The claims of a token whose header names HS256, whose signature matches, whose `exp` lies after `now_unix`
// and whose `sub` is a non-empty text; otherwise the reason it was refused.
Result<nlohmann::json> verify_hs256(std::string_view token, std::string_view secret, std::int64_t now_unix);

}  // namespace murmelo::jwt
