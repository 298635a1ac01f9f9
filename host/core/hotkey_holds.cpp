/*
 * Keeps the hotkeys now held in one list: a firing adds to it, and the poll and key_came_up() both
 * remove from it through the same key check. A flag keeps at most one poll queued, and polling
 * stops when the list is empty.
 */
#include "core/hotkey_holds.h"

#include <algorithm>

namespace murmelo {

HotkeyHolds::HotkeyHolds(KeyIsDown key_is_down, RunAfter run_after, Report report)
    : key_is_down_(std::move(key_is_down)), run_after_(std::move(run_after)), report_(std::move(report)) {}

void HotkeyHolds::shortcut_fired(const Hotkey& hotkey) {
  if (std::find(held_.begin(), held_.end(), hotkey) != held_.end()) return;  // auto-repeat
  held_.push_back(hotkey);
  // A poll may still be queued from a hold that key_came_up() ended; it then serves this hold too,
  // and comes sooner than a full interval.
  if (!polling_) poll_later();
  report_(hotkey, HotkeyTransition::kPressed);
}

void HotkeyHolds::poll_later() {
  polling_ = true;
  run_after_(kReleasePollInterval, [self = std::weak_ptr<HotkeyHolds*>(self_)] {
    if (auto alive = self.lock()) (*alive)->poll();
  });
}

void HotkeyHolds::poll() {
  // Cleared first, since this poll has left the queue: otherwise the next press would start no new
  // one.
  polling_ = false;
  const std::vector<Hotkey> released = take_the_holds_whose_key_is_up();
  if (!held_.empty()) poll_later();
  report_released(released);
}

void HotkeyHolds::key_came_up() {
  if (!held_.empty()) report_released(take_the_holds_whose_key_is_up());
}

std::vector<Hotkey> HotkeyHolds::take_the_holds_whose_key_is_up() {
  std::vector<Hotkey> released;
  std::erase_if(held_, [&](const Hotkey& hotkey) {
    const bool up = !key_is_down_(hotkey);
    if (up) released.push_back(hotkey);
    return up;
  });
  return released;
}

// Reported last, after the holds are updated: a handler may register shortcuts or fire new presses.
void HotkeyHolds::report_released(const std::vector<Hotkey>& released) {
  for (const auto& hotkey : released) report_(hotkey, HotkeyTransition::kReleased);
}

}  // namespace murmelo
