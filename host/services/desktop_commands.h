// get_desktop_notices, get_autostart and set_autostart: what the page must tell the user about the desktop (a path
// the session lacks: no global shortcuts, no way to type into other applications) and the "Start with the
// system" switch.
#pragma once

#include <vector>

#include "core/command_table.h"
#include "core/desktop_paths.h"

namespace murmelo::services {

void add_desktop_commands(CommandTable& table, std::vector<DesktopNotice> notices);

}  // namespace murmelo::services
