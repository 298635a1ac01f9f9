// The page's window commands: resize_window, animate_resize_window, save_capsule_position, focus_modal_on and
// focus_modal_off. They all answer null; a missing window or monitor makes them do nothing.
#pragma once

#include "core/command_table.h"
#include "shell/shell_context.h"

namespace murmelo::shell {

void add_capsule_commands(CommandTable& table, const ShellContext& context);

// Instant resize by the anchor; an animation still running goes on and overrides it with its next frames.
void resize_capsule(const ShellContext& context, LogicalSize size);

// Eases from the current size to `size` over `duration_ms`, one frame every 16 ms from a thread of its own, each
// frame applied on the event-loop thread; a newer animation stops it at its next frame.
void animate_capsule(const ShellContext& context, LogicalSize size, std::uint64_t duration_ms);

}  // namespace murmelo::shell
