// The process of the application that has the keyboard focus, as the accessibility layer's focus events tell it.
// A Wayland session shows the program (an X11 client through XWayland) only X11 windows; for a native Wayland
// window in front, this is all the program can know of it. The password probe's thread writes it; anyone reads.
#pragma once

#include "platform/foreground_window.h"

namespace murmelo::platform {

// 0: nothing known yet, or nothing has the focus.
void publish_focused_process(ProcessId process);
ProcessId focused_process();

}  // namespace murmelo::platform
