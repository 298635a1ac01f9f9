// The interfaces the Wayland compositor of this session announces (WAYLAND_DISPLAY), by name.
#pragma once

#include <set>
#include <string>

namespace murmelo::platform {

// Empty when no compositor answers.
std::set<std::string> wayland_global_interfaces();

}  // namespace murmelo::platform
