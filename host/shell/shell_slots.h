// The shell's process-wide slots. Each is one lock-protected optional or one atomic; a lock is held only to copy
// the value in or out, never across a window, store or shortcut call, so no code ever holds two of them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "core/capsule_geometry.h"
#include "core/hotkey_text.h"

namespace murmelo::shell {

template <class T>
class LockedSlot {
 public:
  std::optional<T> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = value;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<T> value_;
};

struct ShellSlots {
  LockedSlot<LogicalPoint> capsule_anchor;
  std::atomic<bool> modal{false};  // the panel takes keyboard input; pauses the topmost watchdog
  std::atomic<std::uint64_t> resize_generation{0};
  LockedSlot<Hotkey> learn_hotkey;
};

// The slots of this process, created empty at start.
ShellSlots& process_slots();

}  // namespace murmelo::shell
