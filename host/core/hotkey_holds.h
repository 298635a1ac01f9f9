// One press and one release per hold of a hotkey, whatever the key repeat does. The platform backends report that
// a registered shortcut fired (which the keyboard's auto-repeat does again and again) and answer whether a key is
// down; this decides the rest: the first firing is the press, later ones while held are repeats, and the release
// is found by asking the key state every 50 ms, and only while a hold is in progress. A backend that sees keys
// come up says so, and the key state is asked at once: the poll is then only the backstop for a lost event.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "core/hotkey_text.h"

namespace murmelo {

enum class HotkeyTransition { kPressed, kReleased };

class HotkeyHolds {
 public:
  using KeyIsDown = std::function<bool(const Hotkey& hotkey)>;
  // Runs the task once after the delay, on the thread that calls into this object.
  using RunAfter = std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;
  using Report = std::function<void(const Hotkey& hotkey, HotkeyTransition transition)>;

  static constexpr std::chrono::milliseconds kReleasePollInterval{50};

  HotkeyHolds(KeyIsDown key_is_down, RunAfter run_after, Report report);
  HotkeyHolds(const HotkeyHolds&) = delete;
  HotkeyHolds& operator=(const HotkeyHolds&) = delete;

  // The backend saw `hotkey`'s shortcut: a press when it is not held yet, a repeat otherwise. A hold ends with its
  // release even when its shortcut is unregistered meanwhile.
  void shortcut_fired(const Hotkey& hotkey);
  // Some key came up: the holds whose key is now up end without waiting for the next poll. A key that only seemed
  // to come up (auto-repeat's fake release, a modifier let go first) is still down and its hold goes on.
  void key_came_up();
  // A hold is in progress: a backend listens for keys coming up only then.
  bool holding() const { return !held_.empty(); }

 private:
  void poll_later();
  void poll();
  std::vector<Hotkey> take_the_holds_whose_key_is_up();
  void report_released(const std::vector<Hotkey>& released);

  KeyIsDown key_is_down_;
  RunAfter run_after_;
  Report report_;
  std::vector<Hotkey> held_;
  bool polling_ = false;
  // A poll queued after this object is gone finds the token expired and does nothing.
  std::shared_ptr<HotkeyHolds*> self_ = std::make_shared<HotkeyHolds*>(this);
};

}  // namespace murmelo
