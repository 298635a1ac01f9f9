// Which application owns a top-level window, by the name the context rules, the password list and the paste-key
// table use.
#pragma once

#include <string>

#include "platform/foreground_window.h"

namespace murmelo::services {

// A sandboxed application's id, else its executable's file name; empty when the owner or its executable cannot
// be told.
std::string application_name(platform::WindowSystem& windows, platform::WindowId window);

}  // namespace murmelo::services
