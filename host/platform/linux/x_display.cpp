#include "platform/linux/x_display.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace murmelo::platform {
namespace {

std::mutex private_displays_mutex;
std::vector<Display*> private_displays;
XErrorHandler previous_handler = nullptr;

bool is_private(Display* display) {
  std::lock_guard lock(private_displays_mutex);
  return std::find(private_displays.begin(), private_displays.end(), display) != private_displays.end();
}

// A requestor window that vanished mid-transfer or a window that closed between two queries is normal here.
int drop_private_errors(Display* display, XErrorEvent* error) {
  if (is_private(display)) return 0;
  return previous_handler ? previous_handler(display, error) : 0;
}

}  // namespace

void install_private_error_handler() {
  static std::once_flag installed;
  std::call_once(installed, [] { previous_handler = XSetErrorHandler(drop_private_errors); });
}

void XDisplayCloser::operator()(Display* display) const {
  XCloseDisplay(display);
  std::lock_guard lock(private_displays_mutex);
  std::erase(private_displays, display);
}

XDisplayPtr open_private_display() {
  install_private_error_handler();
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  std::lock_guard lock(private_displays_mutex);
  private_displays.push_back(display);
  return XDisplayPtr(display);
}

Atom intern_atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

}  // namespace murmelo::platform
