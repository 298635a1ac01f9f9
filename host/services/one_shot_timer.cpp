#include "services/one_shot_timer.h"

namespace murmelo::services {

OneShotTimer::OneShotTimer() : thread_([this] { run(); }) {}

OneShotTimer::~OneShotTimer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_one();
  thread_.join();
}

void OneShotTimer::arm(std::chrono::milliseconds delay, std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    deadline_ = std::chrono::steady_clock::now() + delay;
    task_ = std::move(task);
  }
  changed_.notify_one();
}

void OneShotTimer::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopping_) return;
    if (!deadline_) {
      changed_.wait(lock);
    } else if (std::chrono::steady_clock::now() < *deadline_) {
      changed_.wait_until(lock, *deadline_);
    } else {
      deadline_.reset();
      auto task = std::move(task_);
      task_ = nullptr;
      // Run unlocked, so the task may arm the timer again.
      lock.unlock();
      task();
      lock.lock();
    }
  }
}

}  // namespace murmelo::services
