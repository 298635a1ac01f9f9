// An event-loop thread for the shell's tests: its timers run in real time, one task at a time, like the program's
// loop. Destroying it drops the timers still pending, so no task outlives the fixture it points into.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "shell/shell_context.h"

namespace murmelo::testing {

class FakeEventLoop {
 public:
  FakeEventLoop() : thread_([this] { run(); }) {}
  ~FakeEventLoop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  FakeEventLoop(const FakeEventLoop&) = delete;
  FakeEventLoop& operator=(const FakeEventLoop&) = delete;

  void post_after(std::chrono::milliseconds delay, std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.emplace(std::chrono::steady_clock::now() + delay, std::move(task));
    }
    wake_.notify_one();
  }

  shell::UiTimer timer() {
    return [this](std::chrono::milliseconds delay, std::function<void()> task) { post_after(delay, std::move(task)); };
  }

  // Tasks waiting for their time: a loop with none has nothing that will wake it.
  std::size_t pending() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }

  // Runs `work` on the loop's thread, as the program runs its command handlers, and answers what it returned.
  template <class Work>
  auto call(Work work) -> decltype(work()) {
    std::packaged_task<decltype(work())()> task(std::move(work));
    auto answer = task.get_future();
    post_after(std::chrono::milliseconds(0), [&task] { task(); });
    return answer.get();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (tasks_.empty()) {
        wake_.wait(lock);
        continue;
      }
      const auto due = tasks_.begin()->first;
      if (std::chrono::steady_clock::now() < due) {
        wake_.wait_until(lock, due);
        continue;
      }
      auto task = std::move(tasks_.begin()->second);
      tasks_.erase(tasks_.begin());
      lock.unlock();
      task();
      lock.lock();
    }
  }

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> tasks_;  // equal times keep their order
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace murmelo::testing
