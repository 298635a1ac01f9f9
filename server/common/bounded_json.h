#pragma once
// JSON from a client, refused before it can nest deep enough to cost the parser time and memory.
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace murmelo::server {

Result<nlohmann::json> parse_json_within(std::string_view text, int deepest_nesting);

}  // namespace murmelo::server
