#pragma once
// Base64url without padding, as JSON Web Tokens use it.
#include <optional>
#include <string>
#include <string_view>

namespace murmelo::server {

std::string base64url_encode(std::string_view bytes);
// Accepts the unpadded and the padded form; nothing for any character outside the alphabet.
std::optional<std::string> base64url_decode(std::string_view text);

}  // namespace murmelo::server
