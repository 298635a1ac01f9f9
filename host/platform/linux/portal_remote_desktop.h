// The paste of a Wayland session whose desktop offers org.freedesktop.portal.RemoteDesktop (GNOME, KDE Plasma):
// the paste keystroke as keysyms of a RemoteDesktop session, and the text offered through the Clipboard portal.
#pragma once

#include <memory>

#include "base/result.h"
#include "platform/clipboard.h"
#include "core/paste_chord.h"

namespace murmelo::platform {

// Fails when the portal cannot be used; the paste then leaves the text on the clipboard.
Result<std::unique_ptr<Keyboard>> open_remote_desktop_keys();
// Fails where the portal has no Clipboard interface (xdg-desktop-portal before 1.18); the paste then uses the
// wlroots tools' clipboard where the compositor offers it, else the X11 one XWayland shares.
Result<std::unique_ptr<Clipboard>> open_portal_clipboard();

}  // namespace murmelo::platform
