// Diagnostics of every Murmelo process: one line per event on standard error, starting with a tag ("[hotkey]",
// "[auth]", "MCP-..."). Never pass a token or a code to it.
#pragma once

#include <string>
#include <string_view>

namespace murmelo {

// Writes `area_tag`, a space, `message` and a line feed in one write, so lines from several threads never mix. The
// message is written as given: the program's own texts may run over several lines (a list of searched paths).
void log_line(std::string_view area_tag, std::string_view message);

// A service names itself once at start; its shared parts then log under that tag without knowing which it is.
void set_log_tag(std::string_view tag);
// Under the tag set above, with control characters and backslashes written as escapes: what a service logs carries
// its clients' text (a path, say), which must neither start a forged line nor send terminal sequences.
void log_line(std::string_view message);

// The escaping of the tagless log_line: `\xNN` for control bytes and DEL, `\\` for a backslash.
std::string escape_for_log(std::string_view text);

}  // namespace murmelo
