// Paste keystrokes through wtype, which types with the compositor's virtual-keyboard protocol into whichever
// Wayland or X11 window has the focus. A run of wtype is a keyboard of its own that lives only while it types, so
// the presses and releases of one keystroke are gathered and typed by one run once every key is up again; the
// user's own held keys belong to another keyboard and never mix in.
#pragma once

#include <memory>

#include "core/paste_chord.h"

namespace murmelo::platform {

std::unique_ptr<Keyboard> open_wtype_keyboard();

}  // namespace murmelo::platform
