// The tray: icon "Murmelo" with the items "Show Murmelo", "Settings" and "Quit"; a left click toggles the capsule.
// The actions are plain functions so that they work, and are tested, without any tray host.
#pragma once

#include <functional>
#include <string_view>

#include "platform/tray.h"
#include "shell/shell_context.h"

namespace murmelo::shell {

// Ends the program with exit code 0.
using QuitRequest = std::function<void()>;

void on_tray_menu_item(const ShellContext& context, std::string_view item_id, const QuitRequest& quit);
void on_tray_left_click(const ShellContext& context);

platform::TraySpec tray_spec(const ShellContext& context, QuitRequest quit);

}  // namespace murmelo::shell
