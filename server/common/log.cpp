#include "common/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace murmelo {
namespace {

std::mutex log_mutex;
std::string log_tag = "[server]";

}  // namespace

void set_log_tag(std::string_view tag) {
  const std::lock_guard lock(log_mutex);
  log_tag = tag;
}

void log_line(std::string_view text) {
  const std::lock_guard lock(log_mutex);
  std::fprintf(stderr, "%s %.*s\n", log_tag.c_str(), static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}

}  // namespace murmelo
