// What the running capsule does when the program is launched again: show, restore, place at the idle size by the
// anchor, restack on top, fix the transparency and take the focus. The launch's folder and arguments are ignored.
#pragma once

#include "platform/single_instance.h"
#include "shell/shell_context.h"

namespace murmelo::shell {

void on_second_launch(const ShellContext& context, const platform::SecondLaunch& launch);

}  // namespace murmelo::shell
