// The desktop's top-level windows as the program needs them: which one is in front, who owns it, what it is
// called, and bringing one back to the front.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace murmelo::platform {

// An opaque top-level window handle; it may outlive the window it names.
using WindowId = std::uint64_t;
using ProcessId = std::uint32_t;

struct WindowClass {
  std::string instance;
  std::string name;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  virtual std::optional<WindowId> foreground_window() = 0;
  // 0 when the owner cannot be told.
  virtual ProcessId owning_process(WindowId window) = 0;
  // The full path of the process's executable image, UTF-8; empty when it cannot be read.
  virtual std::string executable_path(ProcessId process) = 0;
  // The application id a sandbox (Flatpak) gives the process; empty outside a sandbox or where there are none.
  virtual std::string sandbox_application_id(ProcessId) { return {}; }
  // The window's title, UTF-8, whole; empty when it has none.
  virtual std::string title(WindowId window) = 0;
  // The window's class names (X11 WM_CLASS instance and class); empty where the platform has none.
  virtual WindowClass window_class(WindowId) { return {}; }
  // Shows, raises and activates the window the way the window manager accepts it. Failures are silent: a closed
  // window or a refusal leaves the focus where it was.
  virtual void bring_to_front(WindowId window) = 0;
  // Sleeps until the window system says the foreground window may have changed, and answers true; the first call
  // answers at once, after it has started listening, so a change in between is not missed. False when nothing
  // will ever be reported (no desktop); the caller then stops waiting.
  virtual bool wait_for_foreground_change() { return false; }
};

// One per thread that uses it (a backend may hold a connection that is not shared across threads). Never null:
// without a desktop every query answers "nothing".
std::unique_ptr<WindowSystem> open_window_system();

ProcessId own_process_id();

}  // namespace murmelo::platform
