#include "common/log.h"

#include <cstdio>
#include <mutex>

namespace murmelo {
namespace {

std::mutex log_mutex;
std::string log_tag = "[server]";

}  // namespace

void set_log_tag(std::string_view tag) {
  const std::lock_guard lock(log_mutex);
  log_tag = tag;
}

std::string escape_for_log(std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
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

void log_line(std::string_view text) {
  const std::string escaped = escape_for_log(text);
  const std::lock_guard lock(log_mutex);
  std::fprintf(stderr, "%s %s\n", log_tag.c_str(), escaped.c_str());
  std::fflush(stderr);
}

}  // namespace murmelo
