#pragma once
// Parses a request body as JSON only when it nests no deeper than a route allows: a few kilobytes of brackets
// would otherwise cost a deep tree and deep recursion wherever the value is later walked.
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace murmelo {

Result<nlohmann::json> parse_bounded_json(std::string_view text, std::size_t max_depth);

}  // namespace murmelo
