// What the desktop session offers for the hotkeys and the paste: its kind, the desktop portals on the session bus,
// the Wayland compositor's protocols and the helper programs installed. Asked once at start-up; an X11 or Windows
// session is not probed further.
#pragma once

#include "core/desktop_paths.h"

namespace murmelo::platform {

// Event-loop thread, before the hotkeys are set up. Waits at most a moment for each answer.
SessionOffers probe_session_offers();

}  // namespace murmelo::platform
