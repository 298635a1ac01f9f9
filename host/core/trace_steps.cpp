#include "core/trace_steps.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/log.h"

namespace murmelo {

void trace_step(std::string_view step, std::string_view name) {
  static const bool enabled = std::getenv("MURMELO_TRACE") != nullptr;
  if (!enabled) return;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const double ms = std::chrono::duration<double, std::milli>(now).count();
  char stamp[32];
  std::snprintf(stamp, sizeof(stamp), " %.1f", ms);
  std::string line(step);
  if (!name.empty()) line.append(" ").append(name);
  log_line("[trace]", line.append(stamp));
}

}  // namespace murmelo
