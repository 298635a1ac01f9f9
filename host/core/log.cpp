/*
 * Builds the complete line in memory, hands it to stdio in a single call and flushes before
 * returning.
 */
#include "core/log.h"

#include <cstdio>
#include <string>

namespace murmelo {

void log_line(std::string_view area_tag, std::string_view message) {
  std::string line;
  line.reserve(area_tag.size() + message.size() + 2);
  line.append(area_tag).append(" ").append(message).append("\n");
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace murmelo
