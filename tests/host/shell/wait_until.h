// Waits, up to five seconds, for what the event-loop thread does to show: true once `condition` holds.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace murmelo::testing {

inline bool wait_until(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace murmelo::testing
