// Global hotkeys through the GlobalShortcuts portal of a Wayland desktop. The desktop binds the shortcuts itself,
// perhaps to other triggers than the ones asked for or after a dialog of its own, and reports the keys as
// Activated (down; GNOME repeats it while the keys are held) and Deactivated (up), which feed the same hold logic
// as the other backends.
#pragma once

#include <memory>

#include "platform/portal_global_shortcuts.h"
#include "platform/linux/portal_bus.h"

namespace murmelo::platform {

inline constexpr char kGlobalShortcutsInterface[] = "org.freedesktop.portal.GlobalShortcuts";
// The shortcut ids the desktop knows the program's shortcuts by (it may keep its own triggers under them).
inline constexpr char kDictationShortcutId[] = "dictation";
inline constexpr char kLearnCorrectionShortcutId[] = "learn-correction";

// Event-loop thread; the hold logic's timers and the callbacks run there.
std::unique_ptr<GlobalHotkeys> make_portal_global_shortcuts(std::shared_ptr<PortalBus> bus, HotkeyCallback callback);

}  // namespace murmelo::platform
