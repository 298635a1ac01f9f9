// What the one log helper writes for text that came from a client.
#include "base/log.h"

#include <gtest/gtest.h>

namespace murmelo {
namespace {

TEST(LogEscaping, ControlBytesCannotStartALineOrReachTheTerminal) {
  const struct {
    const char* name;
    std::string text;
    const char* written;
  } cases[] = {
      {"a forged line", "/\notp victim@example.com 123456\n", "/\\x0aotp victim@example.com 123456\\x0a"},
      {"a carriage return", "a\rb", "a\\x0db"},
      {"an escape sequence", "\x1b[2J", "\\x1b[2J"},
      {"a NUL byte", std::string("a\0b", 3), "a\\x00b"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"a backslash, so escapes stay unambiguous", "a\\x0a", "a\\\\x0a"},
      {"UTF-8 text", "/caf\xc3\xa9", "/caf\xc3\xa9"},
      {"plain text", "POST /auth/v1/otp 200", "POST /auth/v1/otp 200"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_for_log(c.text), c.written) << c.name;
}

}  // namespace
}  // namespace murmelo
