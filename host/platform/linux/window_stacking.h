// Where the capsule stands in the window manager's stacking order (EWMH), and the X events that can change it: the
// root window's `_NET_CLIENT_LIST_STACKING` and `_NET_ACTIVE_WINDOW`, and the capsule's own map, unmap and state
// changes. Everything runs on the event-loop thread, on the toolkit's own X connection (no thread, no connection of
// its own).
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "platform/capsule_window.h"

namespace murmelo::platform {

class WindowStacking {
 public:
  // Reports to `changed` until destroyed. `window` must outlive this object.
  WindowStacking(GtkWindow* window, std::function<void()> changed);
  ~WindowStacking();
  WindowStacking(const WindowStacking&) = delete;
  WindowStacking& operator=(const WindowStacking&) = delete;

  // The window order is reported only where the window manager publishes `_NET_CLIENT_LIST_STACKING`; without one
  // (or without a window manager) only the capsule's own mapping is.
  StackingReports reports() const;

  // True when the capsule is shown but no longer kept above ordinary windows, or when another program's window is
  // shown over it. Windows of this program (its dialogs) and the focused full-screen window, which EWMH stacks
  // above every other layer, do not count.
  bool is_covered() const;

 private:
  static GdkFilterReturn on_root_event(GdkXEvent* xevent, GdkEvent* event, gpointer self);

  GtkWindow* window_;
  std::function<void()> changed_;
  GdkWindow* root_ = nullptr;
  unsigned long client_list_stacking_ = 0;
  unsigned long active_window_ = 0;
  gulong signal_ids_[3] = {};
};

}  // namespace murmelo::platform
