// A task run once, after a delay, on a thread of its own. Arming again replaces the task not yet run, so a
// countdown that every event restarts costs one sleeping thread, which sleeps without a deadline while nothing
// is armed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace murmelo::services {

class OneShotTimer {
 public:
  OneShotTimer();
  // A task still waiting is dropped, not run.
  ~OneShotTimer();
  OneShotTimer(const OneShotTimer&) = delete;
  OneShotTimer& operator=(const OneShotTimer&) = delete;

  void arm(std::chrono::milliseconds delay, std::function<void()> task);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  std::function<void()> task_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace murmelo::services
