// Following a chunked body's framing as its bytes pass, whole or one byte at a time.
#include "common/chunk_framing.h"

#include <gtest/gtest.h>

namespace murmelo::server {
namespace {

struct Followed {
  ChunkFraming::State state;
  std::uint64_t payload;
  std::size_t taken;
};

// Feeds the bytes until they run out or the framing wants no more, as it does after the end of a
// body. No piece is larger than readable_without_overrun() allows. Going byte by byte puts a break
// at every possible place, including between CR and LF.
Followed follow(const std::string& bytes, bool byte_by_byte) {
  ChunkFraming framing;
  std::size_t taken = 0;
  while (taken < bytes.size() && framing.readable_without_overrun() > 0) {
    const std::size_t size = byte_by_byte ? 1 : std::min(framing.readable_without_overrun(), bytes.size() - taken);
    taken += framing.take(bytes.data() + taken, size);
  }
  return {framing.state(), framing.announced_payload(), taken};
}

TEST(ChunkFraming, FindsTheEndAndCountsThePayload) {
  // Placed after every body to show that following stops exactly at the body's end.
  const std::string next_request = "GET / HTTP/1.1\r\n\r\n";
  // Sizes are hexadecimal: in the second row "a" is 10 and "1F" is 31, together 41. Only data
  // counts as payload; size lines, extensions and trailers do not.
  const struct {
    const char* name;
    std::string body;
    std::uint64_t payload;
  } cases[] = {
      {"one chunk", "5\r\nhello\r\n0\r\n\r\n", 5},
      {"several chunks in hex", "a\r\n0123456789\r\n1F\r\n" + std::string(31, 'x') + "\r\n0\r\n\r\n", 41},
      {"extensions and trailers", "3;name=value\r\nabc\r\n0\r\nX-Check: 1\r\n\r\n", 3},
      {"several extensions with white space and a quoted value",
       "3 ; a ; b = \"x; y\"\r\nabc\r\n0;last\r\n\r\n", 3},
      {"no payload at all", "0\r\n\r\n", 0},
  };
  for (const bool byte_by_byte : {false, true}) {
    for (const auto& c : cases) {
      const Followed followed = follow(c.body + next_request, byte_by_byte);
      EXPECT_EQ(followed.state, ChunkFraming::State::done) << c.name;
      EXPECT_EQ(followed.payload, c.payload) << c.name;
      EXPECT_EQ(followed.taken, c.body.size()) << c.name << ": the next request is left alone";
    }
  }
}

TEST(ChunkFraming, RefusesBrokenFraming) {
  // Each row breaks one rule. Lines must end in CR LF, and both size lines and trailers have a
  // length limit, so a sender cannot keep the parser reading forever.
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"a size that is no number", "zz\r\nab\r\n0\r\n\r\n"},
      {"an empty size line", "\r\nab\r\n0\r\n\r\n"},
      {"data longer than announced", "2\r\nabc\r\n0\r\n\r\n"},
      {"a size beyond any limit", "1000000000000000\r\n"},
      {"an endless size line", "1;" + std::string(2000, 'x')},
      {"a size line ending in a bare LF", "2\nhi\r\n0\r\n\r\n"},
      {"data ending in a bare LF", "2\r\nhi\n0\r\n\r\n"},
      {"the last line ending in a bare LF", "2\r\nhi\r\n0\r\n\n"},
      {"a bare CR inside a size line", "2\r;x\r\nhi\r\n0\r\n\r\n"},
      {"white space after the size and nothing else", "2 \r\nhi\r\n0\r\n\r\n"},
      {"a control byte in an extension", std::string("2;a\x01\r\nhi\r\n0\r\n\r\n")},
      {"endless trailers", "0\r\n" + std::string(100, 'T') + "\r\n" + std::string(10000, 'T') + "\r\n"},
  };
  for (const auto& c : cases) {
    // Bytes go in one at a time, so a fault must be noticed even when its line arrives in pieces.
    EXPECT_EQ(follow(c.body, true).state, ChunkFraming::State::broken) << c.name;
  }
}

TEST(ChunkFraming, CountsAChunkWhenItIsAnnounced) {
  ChunkFraming framing;
  const std::string head = "100000\r\n";
  framing.take(head.data(), head.size());
  // 0x100000 is 1048576 bytes, counted from the size line alone. A caller can therefore refuse a
  // body over its limit without reading it.
  EXPECT_EQ(framing.announced_payload(), 0x100000u) << "before a byte of it arrives";
  EXPECT_EQ(framing.readable_without_overrun(), 0x100000u);
}

}  // namespace
}  // namespace murmelo::server
