// An X connection used by one thread only of the program, whose protocol errors are dropped instead of reaching the
// toolkit's handler (which would end the program for a display it does not know).
#pragma once

#include <X11/Xlib.h>

#include <memory>

// Xlib's `Status` macro would hide the program's own Status type; include other X headers before this one.
#undef Status

namespace murmelo::platform {

struct XDisplayCloser {
  void operator()(Display* display) const;
};
using XDisplayPtr = std::unique_ptr<Display, XDisplayCloser>;

// Puts the handler that drops errors of private connections in front of the toolkit's. The backend's factories
// call it, so it happens on the thread that makes the objects rather than racing with the toolkit's own X calls.
void install_private_error_handler();

// Connects to $DISPLAY; null without one. Errors on this connection are ignored until it is closed.
XDisplayPtr open_private_display();

// The atom for `name`, created when missing.
Atom intern_atom(Display* display, const char* name);

}  // namespace murmelo::platform
