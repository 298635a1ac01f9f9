// The Wayland clipboard through wl-clipboard's wl-copy and wl-paste, which speak the compositor's data-control
// protocol: unlike the X11 selections XWayland shares, it reaches native Wayland applications on wlroots
// compositors whichever window has the focus.
#pragma once

#include <memory>

#include "platform/clipboard.h"

namespace murmelo::platform {

std::unique_ptr<Clipboard> open_wayland_clipboard();

}  // namespace murmelo::platform
