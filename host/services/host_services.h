// The host services that run beside the capsule: paste and clipboard, application context with its password
// worker, and the agent bridge.
#pragma once

#include "core/command_table.h"
#include "core/desktop_paths.h"

namespace murmelo::services {

// Called once on the event-loop thread, after the hotkeys are registered: adds the commands of these services
// to `table` and starts their workers in start-up order (password worker, agent bridge, foreground tracker). The
// paste and the clipboard commands go the way `paths` chose; its notices are what the page shows at start.
void start_host_services(CommandTable& table, const DesktopPaths& paths);

}  // namespace murmelo::services
