// The transparency fix on X11. With a compositor the window's RGBA visual lets the pill's corners show what lies
// behind it. Without one, transparent pixels come out black, so the window is cut to the page's opaque pixels
// with an X SHAPE mask instead. Follows the compositor as it comes and goes.
#pragma once

#include <gtk/gtk.h>

namespace murmelo::platform {

class WindowShape {
 public:
  WindowShape(GtkWindow* window, GtkWidget* web_view);
  ~WindowShape();
  WindowShape(const WindowShape&) = delete;
  WindowShape& operator=(const WindowShape&) = delete;

  // Re-cuts the window to what the page shows now and once more after its size transition has settled.
  void refresh();

  void on_snapshot(cairo_surface_t* surface);

 private:
  void use_visual();
  void cut_now();

  GtkWindow* window_;
  GtkWidget* web_view_;
  gulong composited_handler_ = 0;
  guint settle_timer_ = 0;
  GCancellable* pending_ = nullptr;
};

}  // namespace murmelo::platform
