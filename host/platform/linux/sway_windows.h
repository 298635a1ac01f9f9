// The windows of a sway session through its IPC socket ($SWAYSOCK): which one has the focus, native Wayland and
// XWayland alike, its process and app_id or X11 class, its title, focusing one, and the focus changes as they
// happen. XWayland alone would know only the X11 windows.
#pragma once

#include <memory>

#include "platform/foreground_window.h"

namespace murmelo::platform {

// Null outside a Wayland session or when sway's socket does not answer.
std::unique_ptr<WindowSystem> open_sway_window_system();

}  // namespace murmelo::platform
