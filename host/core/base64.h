// Standard base64 (RFC 4648, with padding), for binary blobs kept inside JSON texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace murmelo {

std::string base64_encode(std::string_view bytes);
// Nothing when the text is not canonical padded base64.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace murmelo
