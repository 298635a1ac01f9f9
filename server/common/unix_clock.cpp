#include "common/unix_clock.h"

#include <chrono>

namespace murmelo::server {

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace murmelo::server
