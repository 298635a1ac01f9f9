/*
 * Keeps a list of the shortcuts reported down and lets HotkeyHolds query it as if it were real key
 * state.
 */
#include "core/reported_holds.h"

#include <algorithm>

namespace murmelo {

ReportedHolds::ReportedHolds(HotkeyHolds::RunAfter run_after, HotkeyHolds::Report report)
    : holds_([this](const Hotkey& hotkey) { return held(hotkey); }, std::move(run_after), std::move(report)) {}

bool ReportedHolds::held(const Hotkey& hotkey) const {
  return std::find(down_.begin(), down_.end(), hotkey) != down_.end();
}

void ReportedHolds::pressed(const Hotkey& hotkey) {
  // The list is updated before the hold logic is told, since that logic may ask held() straight
  // away.
  if (!held(hotkey)) down_.push_back(hotkey);
  holds_.shortcut_fired(hotkey);
}

void ReportedHolds::released(const Hotkey& hotkey) {
  std::erase(down_, hotkey);
  holds_.key_came_up();
}

}  // namespace murmelo
