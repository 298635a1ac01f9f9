// Remembers the last top-level window of another program that was in front, so that a paste can bring it back
// after the capsule has been clicked.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "platform/foreground_window.h"

namespace murmelo::services {

// Written by the tracker, read by the paste; never cleared, so it may name a window that has closed since.
class LastForeignWindow {
 public:
  void remember(platform::WindowId window);
  std::optional<platform::WindowId> get() const;

 private:
  mutable std::mutex mutex_;
  std::optional<platform::WindowId> window_;
};

// One look: the foreground window is remembered unless the program's own process owns it.
void sample_foreground(platform::WindowSystem& windows, platform::ProcessId own_process, LastForeignWindow& slot);

// Looks once, then again each time the window system reports a change, until it reports none any more.
void track_foreground(platform::WindowSystem& windows, platform::ProcessId own_process, LastForeignWindow& slot);

// Tracks on a thread of its own, which sleeps between changes, for the rest of the process.
void start_foreground_tracker(std::shared_ptr<LastForeignWindow> slot);

}  // namespace murmelo::services
