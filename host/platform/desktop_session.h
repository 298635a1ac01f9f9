// The desktop the program runs on, and the program's place in its start-up ("Start with the system").
#pragma once

#include <string_view>

#include "base/result.h"

namespace murmelo::platform {

// A Wayland session runs the program through XWayland: its global hotkeys see only keys typed into X11 windows.
enum class DesktopSession { kX11, kWayland, kWindows };

DesktopSession desktop_session();
// "x11", "wayland", "windows".
std::string_view desktop_session_text(DesktopSession session);

// Whether the desktop starts the program when this user signs in.
Result<bool> starts_with_system();
// Adds or removes the user's own start-up entry for the program.
Status set_starts_with_system(bool enabled);

}  // namespace murmelo::platform
