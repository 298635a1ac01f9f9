/*
 * Each message is assembled in memory and handed to standard error in one call; the tagless
 * overload first copies the shared tag under its mutex and escapes the message, then goes through
 * the tagged one.
 */
#include "base/log.h"

#include <cstdio>
#include <mutex>

namespace murmelo {
namespace {

std::mutex tag_mutex;
std::string process_tag = "[murmelo]";

}  // namespace

std::string escape_for_log(std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xd0 would be negative and pass for a control
    // byte below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

void log_line(std::string_view area_tag, std::string_view message) {
  std::string line;
  line.reserve(area_tag.size() + message.size() + 2);
  line.append(area_tag).append(" ").append(message).append("\n");
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void set_log_tag(std::string_view tag) {
  const std::lock_guard lock(tag_mutex);
  process_tag = tag;
}

void log_line(std::string_view message) {
  std::string tag;
  {
    const std::lock_guard lock(tag_mutex);
    tag = process_tag;
  }
  log_line(tag, escape_for_log(message));
}

}  // namespace murmelo
