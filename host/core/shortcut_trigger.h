// A hotkey in the notation the desktops' shortcut portals take as a shortcut's preferred
// trigger: the modifiers CTRL, ALT, SHIFT and LOGO, then the key's XKB keysym name, joined by "+"
// ("Ctrl+Shift+Space" gives "CTRL+SHIFT+space").
#pragma once

#include <string>

#include "core/hotkey_text.h"

namespace murmelo {

std::string shortcut_trigger_text(const Hotkey& hotkey);

}  // namespace murmelo
