// Who gets the keyboard: the capsule never takes the focus by a click while it is non-activating; the panel makes
// it modal (focusable) while it needs typing. The topmost watchdog keeps it above other windows, except while modal.
#pragma once

#include "shell/shell_context.h"

namespace murmelo::shell {

// Makes the window non-activating and always on top, and logs the "[noactivate]" line.
void apply_no_activate_style(const ShellContext& context);

void focus_modal_on(const ShellContext& context);
void focus_modal_off(const ShellContext& context);

// Keeps the capsule above other windows for the life of the process, paused while modal. Where the desktop reports
// the window order, it re-asserts only when a report finds the capsule covered, at most once every 500 ms; elsewhere
// it re-asserts every 500 ms on a timer of the event loop (only while the capsule is shown, where that is reported).
// Event-loop thread.
void start_topmost_watchdog(const ShellContext& context);

}  // namespace murmelo::shell
