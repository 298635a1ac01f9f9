// Showing and hiding the capsule for the tray, a second launch and toggle_window. Window errors are ignored and
// the next step still runs.
#pragma once

#include "core/command_table.h"
#include "platform/capsule_window.h"

namespace murmelo::shell {

void show_and_focus(platform::CapsuleWindow& window);
// Visible: hide. Hidden, or its visibility unknown: show and focus.
void toggle_capsule(platform::CapsuleWindow& window);

// toggle_window.
void add_visibility_commands(CommandTable& table, platform::CapsuleWindow& window);

}  // namespace murmelo::shell
