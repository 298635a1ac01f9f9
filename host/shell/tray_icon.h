// The tray icon, a 256 x 256 RGBA PNG built into the program (generated from tray_icon.png at build time).
#pragma once

#include <cstdint>
#include <span>

namespace murmelo::shell {

std::span<const std::uint8_t> tray_icon_png();

}  // namespace murmelo::shell
