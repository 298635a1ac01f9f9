// get_desktop_session, get_autostart and set_autostart: what the page needs to know about the desktop (a Wayland
// session limits the hotkey) and the "Start with the system" switch.
#pragma once

#include "core/command_table.h"

namespace murmelo::services {

void add_desktop_commands(CommandTable& table);

}  // namespace murmelo::services
