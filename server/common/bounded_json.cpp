#include "common/bounded_json.h"

namespace murmelo::server {
namespace {

struct TooDeep {};

}  // namespace

Result<nlohmann::json> parse_json_within(std::string_view text, int deepest_nesting) {
  // The parser reports each value's depth as it opens it; leaving at the first one too deep keeps the cost of a
  // hostile body to that many levels.
  const auto check_depth = [deepest_nesting](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                       event == nlohmann::json::parse_event_t::array_start;
    if (opens && depth >= deepest_nesting) throw TooDeep{};
    return true;
  };
  try {
    nlohmann::json parsed = nlohmann::json::parse(text, check_depth, false);
    if (parsed.is_discarded()) return fail("The body is not valid JSON");
    return parsed;
  } catch (const TooDeep&) {
    return fail("The body nests deeper than " + std::to_string(deepest_nesting) + " levels");
  }
}

}  // namespace murmelo::server
