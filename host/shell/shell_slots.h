// The shell's process-wide slots. Each is one lock-protected optional, or a plain field that only the event-loop
// thread touches; a lock is held only to copy the value in or out, never across a window, store or shortcut call,
// so no code ever holds two of them.
#pragma once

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
  bool modal = false;  // event-loop thread: the panel takes keyboard input; pauses the topmost watchdog
  std::uint64_t resize_generation = 0;  // event-loop thread: the running resize animation's number
  std::optional<Hotkey> learn_hotkey;  // event-loop thread: set at start, read by the hotkey's callback and commands
};

// The slots of this process, created empty at start.
ShellSlots& process_slots();

}  // namespace murmelo::shell
