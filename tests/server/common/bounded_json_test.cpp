// JSON bodies parsed only within a nesting depth.
#include "common/bounded_json.h"

#include <gtest/gtest.h>

namespace murmelo {
namespace {

TEST(BoundedJson, ParsesWithinTheDepthAndRefusesBeyondOrBroken) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const struct {
    const char* name;
    std::string text;
    bool parses;
  } cases[] = {
      {"a flat object", R"({"a": 1})", true},
      {"exactly the depth", R"({"a": [{"b": [1]}]})", true},
      {"one level deeper", R"({"a": [{"b": [[1]]}]})", false},
      {"brackets inside strings do not count", R"({"a": "[[[[[[[[{{{{{{"})", true},
      {"an escaped quote keeps the string open", R"({"a": "\"[[[[[[[["})", true},
      {"a hundred thousand levels", deep, false},
      {"not JSON", "{\"a\":", false},
  };
  for (const auto& c : cases) {
    // The limit is 4 and objects count like arrays. In the row at exactly the depth, the levels
    // are object, array, object, array; the next row adds a fifth and is refused.
    const auto parsed = parse_bounded_json(c.text, 4);
    EXPECT_EQ(parsed.ok(), c.parses) << c.name << (parsed.ok() ? "" : ": " + parsed.error());
  }
  // The exact text is compared, so the message gives the limit and cannot carry any of the 200000
  // characters of input.
  EXPECT_EQ(parse_bounded_json(deep, 4).error(), "The JSON nests deeper than 4 levels") << "no echo of the input";
}

}  // namespace
}  // namespace murmelo
