#include "common/bounded_json.h"

#include <string>

namespace murmelo {
namespace {

// The deepest nesting of arrays and objects, counting brackets outside strings.
std::size_t nesting_depth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

Result<nlohmann::json> parse_bounded_json(std::string_view text, std::size_t max_depth) {
  if (nesting_depth(text) > max_depth) {
    return Failure{"The JSON nests deeper than " + std::to_string(max_depth) + " levels"};
  }
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return Failure{"The body is not valid JSON"};
  return value;
}

}  // namespace murmelo
