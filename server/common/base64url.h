#pragma once
// Base64url without padding, as JSON Web Tokens use it.
#include <optional>
#include <string>
#include <string_view>

namespace murmelo::server {

std::string base64url_encode(std::string_view bytes);
// Accepts only the one spelling the encoder writes: no padding, no character outside the alphabet, and no bits set
// past the last whole byte. A token then has one spelling, so a checker that compares or lists tokens by their text
// sees the one it signed.
std::optional<std::string> base64url_decode(std::string_view text);

}  // namespace murmelo::server
