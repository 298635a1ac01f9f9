// What the running capsule does when the program is launched again: a launch with `--dictate press|release|toggle`
// drives the dictation hotkey and leaves the capsule and the keyboard focus where they are; any other launch shows,
// restores, places at the idle size by the anchor, restacks on top, fixes the transparency and takes the focus.
// The launch's folder and other arguments are ignored.
#pragma once

#include <functional>

#include "core/dictate_request.h"
#include "platform/single_instance.h"
#include "shell/shell_context.h"

namespace murmelo::shell {

using DictateHandler = std::function<void(DictateRequest request)>;

void on_second_launch(const ShellContext& context, const platform::SecondLaunch& launch,
                      const DictateHandler& dictate);

}  // namespace murmelo::shell
