#pragma once
// One line per event on standard error, tagged with the service's area. Never pass tokens or codes here.
#include <string>
#include <string_view>

namespace murmelo {

void set_log_tag(std::string_view tag);
// Control characters and backslashes in `text` are written as escapes, so that text from a client (a path, say)
// can neither start a forged line nor send terminal sequences.
void log_line(std::string_view text);

// The escaping log_line applies: `\xNN` for control bytes and DEL, `\\` for a backslash.
std::string escape_for_log(std::string_view text);

}  // namespace murmelo
