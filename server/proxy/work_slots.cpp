#include "proxy/work_slots.h"

#include <chrono>

namespace murmelo::server::proxy {
namespace {

// How often a waiting request looks whether its client is still there.
constexpr auto kClientCheckInterval = std::chrono::milliseconds(100);

}  // namespace

WorkSlots::WorkSlots(std::size_t count) : free_(count) {}

WorkSlots::Turn::~Turn() {
  if (slots_ != nullptr) slots_->give_back();
}

std::optional<WorkSlots::Turn> WorkSlots::wait_for_turn(const StillWanted& still_wanted) {
  std::unique_lock lock(mutex_);
  while (!closed_ && free_ == 0) {
    if (!freed_.wait_for(lock, kClientCheckInterval, [this] { return closed_ || free_ > 0; }) && !still_wanted()) {
      return std::nullopt;
    }
  }
  if (closed_) return std::nullopt;
  --free_;
  return std::optional<Turn>(std::in_place, *this);
}

void WorkSlots::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  freed_.notify_all();
}

void WorkSlots::give_back() {
  {
    const std::lock_guard lock(mutex_);
    ++free_;
  }
  freed_.notify_one();
}

}  // namespace murmelo::server::proxy
