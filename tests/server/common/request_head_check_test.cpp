// Which request heads HTTP/1.1 says to refuse, followed byte by byte as the library reads them.
#include "common/request_head_check.h"

#include <gtest/gtest.h>

namespace murmelo::server {
namespace {

RequestHeadCheck checked(const std::string& head) {
  RequestHeadCheck check;
  // Feeds one byte per call, so the check has to carry its state between calls, for example from a
  // CR to the LF after it. The loop goes on after a refusal, which must therefore stay set for the
  // caller to see it.
  for (const char c : head) check.take(&c, 1);
  return check;
}

TEST(RequestHeadCheck, PassesSoundHeadsToTheirEnd) {
  const struct {
    const char* name;
    std::string head;
  } cases[] = {
      {"a plain request", "GET / HTTP/1.1\r\nHost: a\r\n\r\n"},
      {"white space around a value and a tab inside", "POST /x HTTP/1.1\r\nHost:a\r\nX-Note: \t one\ttwo \r\n\r\n"},
      {"bytes beyond ASCII in a value", "GET / HTTP/1.1\r\nHost: a\r\nX-Name: J\xC3\xA9r\xC3\xB4me\r\n\r\n"},
      {"an empty value", "GET / HTTP/1.1\r\nHost: a\r\nX-Empty:\r\n\r\n"},
      {"the Host in any letter case", "GET / HTTP/1.1\r\nhOsT: a\r\n\r\n"},
      {"HTTP/1.0 without a Host", "GET / HTTP/1.0\r\nAccept: */*\r\n\r\n"},
      {"a name of every token symbol", "GET / HTTP/1.1\r\nHost: a\r\nX!#$%&'*+-.^_`|~9: v\r\n\r\n"},
  };
  for (const auto& c : cases) {
    const RequestHeadCheck check = checked(c.head);
    // Both expectations are needed: a head still waiting for its blank line would have no refusal
    // either. The text after << is evaluated when the expectation fails, so refusal() is
    // dereferenced only when it holds something.
    EXPECT_TRUE(check.done()) << c.name;
    EXPECT_FALSE(check.refusal()) << c.name << ": " << check.refusal()->message;
  }
}

TEST(RequestHeadCheck, RefusesWhatTheProtocolSaysToRefuse) {
  // The NUL is added as a std::string of one byte, because a literal converted from const char*
  // would end at it and lose the rest of the head.
  const struct {
    const char* name;
    std::string head;
  } cases[] = {
      {"a bare CR in a header value", "GET / HTTP/1.1\r\nHost: a\r\nX-Note: a\rb\r\n\r\n"},
      {"a NUL in a header value", "GET / HTTP/1.1\r\nHost: a\r\nX-Note: a" + std::string(1, '\0') + "b\r\n\r\n"},
      {"another control byte in a header value", "GET / HTTP/1.1\r\nHost: a\r\nX-Note: a\x1b[2Jb\r\n\r\n"},
      {"a folded header line", "GET / HTTP/1.1\r\nHost: a\r\nX-Note: a\r\n b\r\n\r\n"},
      {"a line folded with a tab", "GET / HTTP/1.1\r\nHost: a\r\nX-Note: a\r\n\tb\r\n\r\n"},
      {"white space before the colon", "GET / HTTP/1.1\r\nHost: a\r\nContent-Length : 5\r\n\r\n"},
      {"a tab before the colon", "GET / HTTP/1.1\r\nHost: a\r\nContent-Length\t: 5\r\n\r\n"},
      {"a line without a colon", "GET / HTTP/1.1\r\nHost: a\r\nnonsense\r\n\r\n"},
      {"an empty name", "GET / HTTP/1.1\r\nHost: a\r\n: v\r\n\r\n"},
      {"a name with a slash", "GET / HTTP/1.1\r\nHost: a\r\nX/Y: v\r\n\r\n"},
      {"a header line ending in a bare LF", "GET / HTTP/1.1\r\nHost: a\nX-Note: b\r\n\r\n"},
      {"a request line ending in a bare LF", "GET / HTTP/1.1\nHost: a\r\n\r\n"},
      {"a bare CR in the request line", "GET /a\rb HTTP/1.1\r\nHost: a\r\n\r\n"},
      {"no Host", "GET / HTTP/1.1\r\nAccept: */*\r\n\r\n"},
      {"two Hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n"},
      {"two Hosts alike", "GET / HTTP/1.1\r\nHost: a\r\nhost: a\r\n\r\n"},
      {"two Hosts in HTTP/1.0", "GET / HTTP/1.0\r\nHost: a\r\nHost: b\r\n\r\n"},
  };
  for (const auto& c : cases) {
    const RequestHeadCheck check = checked(c.head);
    // Ends the test on a missing refusal, since the next line dereferences it.
    ASSERT_TRUE(check.refusal()) << c.name;
    EXPECT_EQ(check.refusal()->status, 400) << c.name;
  }
}

TEST(RequestHeadCheck, StopsAtTheHeadsEnd) {
  RequestHeadCheck check;
  const std::string head = "GET / HTTP/1.1\r\nHost: a\r\n\r\n";
  // The head goes in whole here, where the other tests hand it over in single bytes.
  check.take(head.data(), head.size());
  ASSERT_TRUE(check.done());
  // A bare CR, a control byte and a bare LF are refused inside a head, so a check that read on
  // past the blank line would show a refusal.
  const std::string body = "\r\x01 not a header\n";
  check.take(body.data(), body.size());
  EXPECT_FALSE(check.refusal()) << "what follows the head is the body's";
}

}  // namespace
}  // namespace murmelo::server
