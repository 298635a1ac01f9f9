#include "services/foreground_tracker.h"

#include <chrono>
#include <thread>

namespace murmelo::services {
namespace {

constexpr auto kInterval = std::chrono::milliseconds(120);

}  // namespace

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

void start_foreground_tracker(std::shared_ptr<LastForeignWindow> slot) {
  std::thread([slot, windows = platform::open_window_system()] {
    const platform::ProcessId own_process = platform::own_process_id();
    for (;;) {
      sample_foreground(*windows, own_process, *slot);
      std::this_thread::sleep_for(kInterval);
    }
  }).detach();
}

}  // namespace murmelo::services
