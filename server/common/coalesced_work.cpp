#include "common/coalesced_work.h"

#include <algorithm>

namespace murmelo::server {

std::uint64_t CoalescedWork::changed() {
  const std::lock_guard lock(mutex_);
  return ++changes_;
}

std::uint64_t CoalescedWork::latest() {
  const std::lock_guard lock(mutex_);
  return changes_;
}

Status CoalescedWork::wait_covered(std::uint64_t number) {
  std::unique_lock lock(mutex_);
  while (covered_ < number) {
    if (running_) {
      run_ended_.wait(lock);
      continue;
    }
    running_ = true;
    const std::uint64_t covering = changes_;
    lock.unlock();
    const Status ran = work_();
    lock.lock();
    running_ = false;
    if (ran.ok()) covered_ = std::max(covered_, covering);
    run_ended_.notify_all();
    if (!ran.ok()) return ran;
  }
  return done();
}

}  // namespace murmelo::server
