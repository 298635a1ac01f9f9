#include "services/foreground_tracker.h"

#include <thread>

namespace murmelo::services {

void LastForeignWindow::remember(platform::WindowId window) {
  std::lock_guard lock(mutex_);
  window_ = window;
}

std::optional<platform::WindowId> LastForeignWindow::get() const {
  std::lock_guard lock(mutex_);
  return window_;
}

void sample_foreground(platform::WindowSystem& windows, platform::ProcessId own_process, LastForeignWindow& slot) {
  auto window = windows.foreground_window();
  if (window && windows.owning_process(*window) != own_process) slot.remember(*window);
}

void track_foreground(platform::WindowSystem& windows, platform::ProcessId own_process, LastForeignWindow& slot) {
  do {
    sample_foreground(windows, own_process, slot);
  } while (windows.wait_for_foreground_change());
}

void start_foreground_tracker(std::shared_ptr<LastForeignWindow> slot) {
  std::thread([slot, windows = platform::open_window_system()] {
    track_foreground(*windows, platform::own_process_id(), *slot);
  }).detach();
}

}  // namespace murmelo::services
