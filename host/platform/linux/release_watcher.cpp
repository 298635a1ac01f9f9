/*
 * Keeps a list of held keys and runs one thread that sleeps while the list is empty and otherwise
 * polls the keyboard, ending each hold whose key is up. The list and both flags are shared with
 * callers under one mutex. If the thread cannot open its display, it sets a flag that makes
 * key_released() end holds instead.
 */
#include "platform/linux/release_watcher.h"

#include <X11/Xlib.h>
#undef Status

#include <algorithm>
#include <array>

#include "core/log.h"

namespace murmelo::platform {
namespace {

constexpr auto kReleasePollInterval = std::chrono::milliseconds(50);

}  // namespace

// The thread starts in the initializer list, so `thread_` has to stay the last member: run() uses
// all the others at once.
ReleaseWatcher::ReleaseWatcher(HotkeyCallback callback, std::string display_name)
    : callback_(std::move(callback)), display_name_(std::move(display_name)), thread_([this] { run(); }) {}

ReleaseWatcher::~ReleaseWatcher() {
  {
    // Set under the mutex so the thread cannot miss the wake-up between testing the flag and going
    // to sleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

bool ReleaseWatcher::begin_hold(const HeldKey& key) {
  {
    std::lock_guard lock(mutex_);
    if (std::any_of(held_.begin(), held_.end(), [&](const HeldKey& k) { return k.keycode == key.keycode; })) {
      return false;
    }
    held_.push_back(key);
  }
  wake_.notify_one();
  return true;
}

// Does nothing while polling works, since run() then ends the holds.
void ReleaseWatcher::key_released(XKeyCode keycode) {
  {
    std::lock_guard lock(mutex_);
    if (!without_connection_) return;  // polling sees the real release; this one may be auto-repeat's
  }
  release_where([keycode](const HeldKey& key) { return key.keycode == keycode; });
}

// Collects under the lock and calls back after it, so a callback may call begin_hold() without
// deadlock.
void ReleaseWatcher::release_where(const std::function<bool(const HeldKey&)>& released) {
  std::vector<Hotkey> ended;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(held_, [&](const HeldKey& key) {
      const bool up = released(key);
      if (up) ended.push_back(key.hotkey);
      return up;
    });
  }
  for (const auto& hotkey : ended) callback_(hotkey, HotkeyTransition::kReleased);
}

void ReleaseWatcher::run() {
  Display* display = XOpenDisplay(display_name_.empty() ? nullptr : display_name_.c_str());
  if (display == nullptr) {
    log_line("[hotkey]", "no X connection of its own for the release watcher (" + display_name_ +
                             "): a hold ends on the key's release event instead");
    {
      std::lock_guard lock(mutex_);
      without_connection_ = true;
    }
    // A key pressed before this point has no release event coming that would still be believed: end it now.
    release_where([](const HeldKey&) { return true; });
    return;
  }
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (held_.empty()) {
      wake_.wait(lock, [this] { return stopping_ || !held_.empty(); });
      continue;
    }
    // Only stopping cuts this wait short; a new key's notification does not.
    wake_.wait_for(lock, kReleasePollInterval, [this] { return stopping_; });
    if (stopping_) break;
    std::array<char, 32> keys{};
    XQueryKeymap(display, keys.data());
    // release_where() takes the same non-recursive mutex. The key map has one bit per keycode: 38
    // is byte 4, bit 6.
    lock.unlock();
    release_where([&keys](const HeldKey& key) { return (keys[key.keycode / 8] & (1 << (key.keycode % 8))) == 0; });
    lock.lock();
  }
  XCloseDisplay(display);
}

}  // namespace murmelo::platform
