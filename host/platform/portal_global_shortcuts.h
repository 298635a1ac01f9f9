// The hotkeys of a Wayland session whose desktop offers org.freedesktop.portal.GlobalShortcuts (KDE Plasma, GNOME
// 48 and later, Hyprland): the program's two shortcuts are bound through the portal, which reports each one's
// Activated and Deactivated; those go through core/reported_holds.h to the same hotkey callback as the other
// backends.
#pragma once

#include <memory>

#include "base/result.h"
#include "platform/global_hotkeys.h"

namespace murmelo::platform {

// Event-loop thread, after init_ui. Fails when the portal cannot be used; the caller then falls back to the
// compositor's bindings of `murmelo --dictate`.
Result<std::unique_ptr<GlobalHotkeys>> create_portal_global_shortcuts(HotkeyCallback callback);

}  // namespace murmelo::platform
