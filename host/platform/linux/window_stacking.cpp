#include "platform/linux/window_stacking.h"

#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// Xlib names a macro Status, which would rename the host's own result type.
#undef Status

#include <algorithm>
#include <iterator>
#include <vector>

namespace murmelo::platform {
namespace {

// The X calls below name windows that may close at any moment; their errors are expected and dropped.
class ErrorTrap {
 public:
  explicit ErrorTrap(GdkDisplay* display) : display_(display) { gdk_x11_display_error_trap_push(display_); }
  ~ErrorTrap() { gdk_x11_display_error_trap_pop_ignored(display_); }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

 private:
  GdkDisplay* display_;
};

// A property made of 32-bit items (windows, atoms) as longs, as Xlib hands them out; empty when missing.
std::vector<unsigned long> long_property(Display* display, Window window, Atom property, Atom type) {
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window, property, 0, 4096, False, type, &actual_type, &format,
                                        &count, &remaining, &data);
  std::vector<unsigned long> items;
  if (status == Success && actual_type == type && format == 32 && data != nullptr) {
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    items.assign(longs, longs + count);
  }
  if (data != nullptr) XFree(data);
  return items;
}

bool has_state(Display* display, Window window, Atom state) {
  for (unsigned long item : long_property(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM)) {
    if (item == state) return true;
  }
  return false;
}

bool is_viewable(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

}  // namespace

WindowStacking::WindowStacking(GtkWindow* window, std::function<void()> changed)
    : window_(window), changed_(std::move(changed)) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  if (!GDK_IS_X11_DISPLAY(display)) return;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  client_list_stacking_ = XInternAtom(xdisplay, "_NET_CLIENT_LIST_STACKING", False);
  active_window_ = XInternAtom(xdisplay, "_NET_ACTIVE_WINDOW", False);
  root_ = gdk_screen_get_root_window(gtk_widget_get_screen(GTK_WIDGET(window_)));
  // Adds to what the toolkit already selects on the root rather than replacing it.
  const Window xroot = GDK_WINDOW_XID(root_);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(xdisplay, xroot, &attributes) != 0) {
    XSelectInput(xdisplay, xroot, attributes.your_event_mask | PropertyChangeMask);
  }
  gdk_window_add_filter(root_, on_root_event, this);

  auto report = +[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
    static_cast<WindowStacking*>(self)->changed_();
    return FALSE;
  };
  signal_ids_[0] = g_signal_connect(window_, "map-event", G_CALLBACK(report), this);
  signal_ids_[1] = g_signal_connect(window_, "unmap-event", G_CALLBACK(report), this);
  signal_ids_[2] = g_signal_connect(
      window_, "window-state-event",
      G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer self) -> gboolean {
        if ((event->changed_mask & (GDK_WINDOW_STATE_ABOVE | GDK_WINDOW_STATE_ICONIFIED)) != 0) {
          static_cast<WindowStacking*>(self)->changed_();
        }
        return FALSE;
      }),
      this);
}

WindowStacking::~WindowStacking() {
  for (gulong id : signal_ids_) {
    if (id != 0) g_signal_handler_disconnect(window_, id);
  }
  if (root_ != nullptr) gdk_window_remove_filter(root_, on_root_event, this);
}

GdkFilterReturn WindowStacking::on_root_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto* self = static_cast<WindowStacking*>(data);
  const auto* event = static_cast<const XEvent*>(xevent);
  if (event->type == PropertyNotify && (event->xproperty.atom == self->client_list_stacking_ ||
                                        event->xproperty.atom == self->active_window_)) {
    self->changed_();
  }
  return GDK_FILTER_CONTINUE;
}

StackingReports WindowStacking::reports() const {
  if (root_ == nullptr) return StackingReports::kNothing;
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
  return gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_CLIENT_LIST_STACKING"))
             ? StackingReports::kWindowOrder
             : StackingReports::kVisibility;
}

bool WindowStacking::is_covered() const {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (root_ == nullptr || gdk == nullptr || !gdk_window_is_visible(gdk)) return false;
  if ((gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ABOVE) == 0) return true;

  GdkDisplay* display = gdk_window_get_display(gdk);
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const Window xroot = GDK_WINDOW_XID(root_);
  const Window own = GDK_WINDOW_XID(gdk);
  ErrorTrap trap(display);
  const std::vector<unsigned long> stacking = long_property(xdisplay, xroot, client_list_stacking_, XA_WINDOW);
  const std::vector<unsigned long> active = long_property(xdisplay, xroot, active_window_, XA_WINDOW);
  const Atom fullscreen = XInternAtom(xdisplay, "_NET_WM_STATE_FULLSCREEN", False);
  const auto place = std::find(stacking.begin(), stacking.end(), own);
  // Not in the window manager's list (not managed yet): there is nothing to be above yet.
  if (place == stacking.end()) return false;
  return std::any_of(std::next(place), stacking.end(), [&](unsigned long other) {
    if (gdk_x11_window_lookup_for_display(display, other) != nullptr) return false;
    if (!is_viewable(xdisplay, other)) return false;
    return active.empty() || active.front() != other || !has_state(xdisplay, other, fullscreen);
  });
}

}  // namespace murmelo::platform
