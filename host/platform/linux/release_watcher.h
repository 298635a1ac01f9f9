// Finds when a held hotkey comes up by reading the whole keyboard's state every 50 ms on an X connection of its
// own: unlike key-release events this does not see the fake release/press pairs of X auto-repeat. Without that
// connection the grab's own key-release events end the holds instead, so push-to-talk is never left stuck.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/global_hotkeys.h"

namespace murmelo::platform {

// An X keycode (KeyCode): this header stays free of Xlib's macros.
using XKeyCode = std::uint8_t;

struct HeldKey {
  Hotkey hotkey;
  XKeyCode keycode = 0;
};

class ReleaseWatcher {
 public:
  // Releases are reported through `callback` on the watcher's thread (or on the caller of key_released()).
  ReleaseWatcher(HotkeyCallback callback, std::string display_name);
  ~ReleaseWatcher();
  ReleaseWatcher(const ReleaseWatcher&) = delete;
  ReleaseWatcher& operator=(const ReleaseWatcher&) = delete;

  // True when the press is new; false while that key is still held from an earlier press.
  bool begin_hold(const HeldKey& key);
  // The grab's key-release event for `keycode`: ends its hold when the watcher cannot poll.
  void key_released(XKeyCode keycode);

 private:
  void run();
  void release_where(const std::function<bool(const HeldKey&)>& released);

  HotkeyCallback callback_;
  std::string display_name_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<HeldKey> held_;
  bool stopping_ = false;
  bool without_connection_ = false;
  std::thread thread_;
};

}  // namespace murmelo::platform
