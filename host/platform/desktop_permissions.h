// Permissions a desktop asks the user for on the program's behalf: a Wayland desktop's remote control, which the
// paste types its keystroke through. After the user declined, the program does not ask again by itself, only when
// the user next changes a setting (or starts the program again).
#pragma once

namespace murmelo::platform {

void ask_desktop_permissions_again();

}  // namespace murmelo::platform
