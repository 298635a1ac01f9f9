// The foreground window through EWMH: _NET_ACTIVE_WINDOW on the root; its program from the X server's own
// record of the client that made the window (X-Resource), for _NET_WM_PID is whatever the client chose to write
// there (nothing at all, or a PID of another namespace inside a sandbox); /proc/PID/exe for the executable, and
// /proc/PID/root/.flatpak-info for a Flatpak application's id; _NET_WM_NAME (or the old WM_NAME) for its title;
// PropertyNotify on the root for a change of the foreground window. In a Wayland session a native Wayland window
// in front is no X11 window at all: there the foreground is the application the accessibility layer says has the
// focus, under one window id that always means "the focused application now" (it cannot be raised: it is in front).
#include "platform/foreground_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <unistd.h>
// Xlib names a macro Status, which would rename the host's own result type below.
#undef Status

#include "platform/desktop_session.h"
#include "platform/linux/accessible_focus.h"
#include "platform/linux/process_info.h"
#include "platform/linux/sway_windows.h"
#include "platform/linux/x_display.h"

namespace murmelo::platform {
namespace {

// Above every X11 window id (29 bits).
constexpr WindowId kAccessibleFocus = WindowId{1} << 62;

class EwmhWindowSystem : public WindowSystem {
 public:
  std::optional<WindowId> foreground_window() override {
    if (auto window = x11_foreground_window()) return window;
    if (wayland_ && focused_process() != 0) return kAccessibleFocus;
    return std::nullopt;
  }

  ProcessId owning_process(WindowId window) override {
    if (window == kAccessibleFocus) return focused_process();
    if (!display()) return 0;
    if (ProcessId client = client_process(window); client != 0) return client;
    auto value = property(window, "_NET_WM_PID", XA_CARDINAL);
    if (value.size() < sizeof(long)) return 0;
    return static_cast<ProcessId>(*reinterpret_cast<const unsigned long*>(value.data()));
  }

  std::string sandbox_application_id(ProcessId process) override { return process_sandbox_application_id(process); }

  WindowClass window_class(WindowId window) override {
    Display* d = display();
    if (!d || window == kAccessibleFocus) return {};
    XClassHint hint{};
    if (XGetClassHint(d, static_cast<Window>(window), &hint) == 0) return {};
    WindowClass names{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return names;
  }

  std::string executable_path(ProcessId process) override { return process_executable_path(process); }

  std::string title(WindowId window) override {
    Display* d = display();
    if (!d || window == kAccessibleFocus) return {};
    auto name = property(window, "_NET_WM_NAME", intern_atom(d, "UTF8_STRING"));
    if (name.empty()) name = property(window, "WM_NAME", AnyPropertyType);
    return name;
  }

  // The window manager announces a new foreground window by changing _NET_ACTIVE_WINDOW on the root, so the
  // thread sleeps in the connection's socket until a PropertyNotify for it arrives.
  bool wait_for_foreground_change() override {
    Display* d = display();
    if (!d) return false;
    const Atom active = intern_atom(d, "_NET_ACTIVE_WINDOW");
    if (!listening_) {
      XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask);
      XSync(d, False);
      listening_ = true;
      return true;
    }
    for (;;) {
      XEvent event;
      XNextEvent(d, &event);
      if (event.type == PropertyNotify && event.xproperty.atom == active) return true;
    }
  }

  void bring_to_front(WindowId window) override {
    Display* d = display();
    if (!d || window == kAccessibleFocus) return;
    auto target = static_cast<Window>(window);
    XMapRaised(d, target);
    // A window manager moves the focus only on its own terms: ask it the way a pager does (source 2).
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = intern_atom(d, "_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(d, False);
  }

 private:
  std::optional<WindowId> x11_foreground_window() {
    Display* d = display();
    if (!d) return std::nullopt;
    auto value = property(DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (value.size() < sizeof(long)) return std::nullopt;
    auto window = static_cast<WindowId>(*reinterpret_cast<const unsigned long*>(value.data()));
    if (window == None) return std::nullopt;
    return window;
  }

  // The local PID of the client that created the window, as the X server knows it; 0 for a remote client, or a
  // server without X-Resource 1.2.
  ProcessId client_process(WindowId window) {
    Display* d = display();
    int event_base = 0, error_base = 0;
    if (!XResQueryExtension(d, &event_base, &error_base)) return 0;
    XResClientIdSpec owner_query{static_cast<XID>(window), XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    if (XResQueryClientIds(d, 1, &owner_query, &count, &ids) != Success) return 0;
    ProcessId process = 0;
    for (long i = 0; i < count && process == 0; ++i) {
      if (pid_t pid = XResGetClientPid(&ids[i]); pid > 0) process = static_cast<ProcessId>(pid);
    }
    XResClientIdsDestroy(count, ids);
    return process;
  }

  Display* display() {
    if (!display_) display_ = open_private_display();
    return display_.get();
  }

  // The property's bytes (32-bit items as the C longs Xlib returns); empty when missing or of another type.
  std::string property(Window window, const char* name, Atom type) {
    Display* d = display();
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, window, intern_atom(d, name), 0, 1024, False, type, &actual_type, &format, &count,
                           &remaining, &data) != Success)
      return {};
    std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
    if (!data || actual_type == None) return {};
    size_t bytes = count * (format == 32 ? sizeof(long) : static_cast<size_t>(format / 8));
    return std::string(reinterpret_cast<const char*>(data), bytes);
  }

  XDisplayPtr display_;
  bool listening_ = false;
  const bool wayland_ = desktop_session() == DesktopSession::kWayland;
};

}  // namespace

// XWayland knows only the X11 windows of a Wayland session; sway knows them all and says so over its IPC socket.
std::unique_ptr<WindowSystem> open_window_system() {
  if (auto sway = open_sway_window_system()) return sway;
  install_private_error_handler();
  return std::make_unique<EwmhWindowSystem>();
}

ProcessId own_process_id() { return static_cast<ProcessId>(getpid()); }

}  // namespace murmelo::platform
