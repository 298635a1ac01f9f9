// What /proc tells about a process whose window is in front: its executable, and the application id of the
// Flatpak sandbox it runs in.
#pragma once

#include <string>

#include "platform/foreground_window.h"

namespace murmelo::platform {

// The full path of the process's executable; empty when it cannot be read.
std::string process_executable_path(ProcessId process);
// The Flatpak application id from /proc/PID/root/.flatpak-info; empty outside a sandbox.
std::string process_sandbox_application_id(ProcessId process);

}  // namespace murmelo::platform
