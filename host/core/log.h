// Host diagnostics: one line per event on standard error, starting with the area's tag ("[hotkey]", "[paste]",
// "MCP-..."). Never pass a token or a code to it.
#pragma once

#include <string_view>

namespace murmelo {

// Writes `area_tag`, a space, `message` and a line feed in one write, so lines from several threads never mix.
void log_line(std::string_view area_tag, std::string_view message);

}  // namespace murmelo
