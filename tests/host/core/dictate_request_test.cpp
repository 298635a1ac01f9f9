/*
 * Checks that an argument list gives a press, release or toggle request, no request at all, or an
 * error. The result has two layers: the outer one fails on a bad word, and the optional inside it
 * is empty when the option is absent. The tests therefore check the outer layer before they
 * compare the request.
 */
#include "core/dictate_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace murmelo {
namespace {

TEST(DictateRequestTest, TheWordAfterTheOptionOrItsEqualsSign) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<DictateRequest> request;
  };
  const Case cases[] = {
      {"no arguments", {"murmelo"}, std::nullopt},
      {"other arguments", {"murmelo", "--verbose", "press"}, std::nullopt},
      {"press", {"murmelo", "--dictate", "press"}, DictateRequest::kPress},
      {"release after another argument", {"murmelo", "-x", "--dictate", "release"}, DictateRequest::kRelease},
      {"toggle with an equals sign", {"murmelo", "--dictate=toggle"}, DictateRequest::kToggle},
      {"the program's own name is not an option", {"--dictate", "murmelo"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = dictate_request_from_arguments(c.arguments);
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(request.value(), c.request);
  }
}

TEST(DictateRequestTest, AnUnknownOrMissingWordIsAnErrorThatNamesTheWords) {
  // Words are case-sensitive, so PRESS fails. An option with nothing after it, or followed by
  // itself, is an error too and does not count as "no request".
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"murmelo", "--dictate", "PRESS"}, {"murmelo", "--dictate"}, {"murmelo", "--dictate="},
        {"murmelo", "--dictate", "--dictate"}}) {
    auto request = dictate_request_from_arguments(arguments);
    ASSERT_FALSE(request);
    EXPECT_NE(request.error().find("--dictate takes press, release or toggle"), std::string::npos);
  }
}

TEST(DictateRequestTest, EachRequestHasItsWord) {
  for (DictateRequest request : {DictateRequest::kPress, DictateRequest::kRelease, DictateRequest::kToggle}) {
    // Goes from request to word and back, so a word changed in only one of the two functions fails
    // here.
    auto parsed = dictate_request_from_arguments({"murmelo", "--dictate", std::string(dictate_request_text(request))});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed.value(), request);
  }
}

}  // namespace
}  // namespace murmelo
