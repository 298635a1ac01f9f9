#pragma once
// One line per event on standard error, tagged with the service's area. Never pass tokens or codes here.
#include <string_view>

namespace murmelo {

void set_log_tag(std::string_view tag);
void log_line(std::string_view text);

}  // namespace murmelo
