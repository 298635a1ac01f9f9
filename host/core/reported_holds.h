// Holds of shortcuts whose press and release arrive as reports rather than as a key state the program can ask: a
// desktop portal's Activated and Deactivated signals, or `murmelo --dictate press|release|toggle` run by the
// compositor's own key bindings. The reports feed the same hold logic as the grabbing backends, so a hold is still
// one press and one release: a press repeated while held (GNOME sends one every few dozen milliseconds) changes
// nothing, and a release without a hold is ignored.
#pragma once

#include <vector>

#include "core/hotkey_holds.h"

namespace murmelo {

class ReportedHolds {
 public:
  ReportedHolds(HotkeyHolds::RunAfter run_after, HotkeyHolds::Report report);
  ReportedHolds(const ReportedHolds&) = delete;
  ReportedHolds& operator=(const ReportedHolds&) = delete;

  void pressed(const Hotkey& hotkey);
  void released(const Hotkey& hotkey);
  bool held(const Hotkey& hotkey) const;

 private:
  std::vector<Hotkey> down_;
  HotkeyHolds holds_;
};

}  // namespace murmelo
