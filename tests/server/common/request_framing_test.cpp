// How a request's body is delimited, and which header combinations are refused before a byte of it is read.
#include "common/request_framing.h"

#include <gtest/gtest.h>

namespace murmelo::server {
namespace {

// Flattens the nested variants into one string for the table: a refusal with status 400 reads
// "refused 400", and a body of 42 bytes reads "length 42".
std::string described(const std::variant<BodyFraming, FramingRefusal>& decided) {
  if (const auto* refusal = std::get_if<FramingRefusal>(&decided)) return "refused " + std::to_string(refusal->status);
  // std::get throws on the wrong alternative; a refusal has returned by now, so the framing is
  // what is left.
  const auto& framing = std::get<BodyFraming>(decided);
  if (const auto* length = std::get_if<LengthBody>(&framing)) return "length " + std::to_string(length->length);
  // A new alternative in BodyFraming would also read as "none" here until it gets its own branch.
  return std::holds_alternative<ChunkedBody>(framing) ? "chunked" : "none";
}

TEST(RequestFraming, DecidesTheBodyOrRefusesHeadersThatLeaveItsEndInDoubt) {
  // httplib::Headers is a multimap that ignores letter case, so repeated lengths reach
  // body_framing as separate values of one name. Equal repeats are accepted and differing ones
  // refused. 18446744073709551616 is 2^64, one more than 64 unsigned bits hold; a wrapped value
  // would read as 0. Another coding gets 501, even in front of chunked, while chunked together
  // with a length gets 400.
  const struct {
    const char* name;
    httplib::Headers headers;
    const char* expected;
  } cases[] = {
      {"no framing headers", {}, "none"},
      {"a length", {{"Content-Length", "42"}}, "length 42"},
      {"a zero length", {{"Content-Length", "0"}}, "length 0"},
      {"the same length twice", {{"Content-Length", "7"}, {"content-length", "7"}}, "length 7"},
      {"the same length as a list", {{"Content-Length", "7, 7"}}, "length 7"},
      {"two different lengths", {{"Content-Length", "7"}, {"Content-Length", "8"}}, "refused 400"},
      {"a list of different lengths", {{"Content-Length", "7, 8"}}, "refused 400"},
      {"a negative length", {{"Content-Length", "-1"}}, "refused 400"},
      {"a signed length", {{"Content-Length", "+5"}}, "refused 400"},
      {"a length that is no number", {{"Content-Length", "5x"}}, "refused 400"},
      {"an empty length", {{"Content-Length", ""}}, "refused 400"},
      {"a length too long to hold", {{"Content-Length", "18446744073709551616"}}, "refused 400"},
      {"chunked", {{"Transfer-Encoding", "chunked"}}, "chunked"},
      {"chunked in capitals", {{"Transfer-Encoding", "Chunked"}}, "chunked"},
      {"chunked with a length", {{"Transfer-Encoding", "chunked"}, {"Content-Length", "5"}}, "refused 400"},
      {"another coding", {{"Transfer-Encoding", "gzip"}}, "refused 501"},
      {"a coding before chunked", {{"Transfer-Encoding", "gzip, chunked"}}, "refused 501"},
      {"chunked twice", {{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "chunked"}}, "refused 501"},
      {"a compressed body", {{"Content-Encoding", "gzip"}, {"Content-Length", "5"}}, "refused 415"},
      {"an identity coding", {{"Content-Encoding", "identity"}, {"Content-Length", "5"}}, "length 5"},
  };
  for (const auto& c : cases) EXPECT_EQ(described(body_framing(c.headers)), c.expected) << c.name;
}

}  // namespace
}  // namespace murmelo::server
