#include "platform/linux/window_shape.h"

#include <gdk/gdkx.h>
#include <webkit2/webkit2.h>
#include <X11/extensions/shape.h>

#include <vector>

namespace murmelo::platform {
namespace {

// The page's size transitions run 300 ms after a resize; the mask is cut again once they are over.
constexpr guint kSettleMs = 350;

bool composited(GtkWindow* window) { return gdk_screen_is_composited(gtk_widget_get_screen(GTK_WIDGET(window))); }

// Straight to the X server: GDK keeps its own idea of the shape and does not send it again once it was cleared.
void set_shape(GtkWindow* window, const cairo_region_t* region) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return;
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  const Window xid = GDK_WINDOW_XID(gdk);
  if (region == nullptr) {
    XShapeCombineMask(display, xid, ShapeBounding, 0, 0, None, ShapeSet);
    XFlush(display);
    return;
  }
  const int scale = gdk_window_get_scale_factor(gdk);
  std::vector<XRectangle> rectangles(static_cast<std::size_t>(cairo_region_num_rectangles(region)));
  for (std::size_t i = 0; i < rectangles.size(); ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region, static_cast<int>(i), &r);
    rectangles[i] = XRectangle{static_cast<short>(r.x * scale), static_cast<short>(r.y * scale),
                               static_cast<unsigned short>(r.width * scale),
                               static_cast<unsigned short>(r.height * scale)};
  }
  XShapeCombineRectangles(display, xid, ShapeBounding, 0, 0, rectangles.data(), static_cast<int>(rectangles.size()),
                          ShapeSet, Unsorted);
  // Nothing else may flush the request while the desktop is quiet.
  XFlush(display);
}

void on_snapshot_ready(GObject* view, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (error != nullptr) {
    // Cancelled because the shape went away, or the page is not drawn (hidden window): nothing to cut.
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_error_free(error);
    if (cancelled) return;
  }
  static_cast<WindowShape*>(self)->on_snapshot(surface);
  if (surface != nullptr) cairo_surface_destroy(surface);
}

}  // namespace

WindowShape::WindowShape(GtkWindow* window, GtkWidget* web_view) : window_(window), web_view_(web_view) {
  pending_ = g_cancellable_new();
  use_visual();
  composited_handler_ = g_signal_connect(gtk_widget_get_screen(GTK_WIDGET(window_)), "composited-changed",
                                         G_CALLBACK(+[](GdkScreen*, gpointer self) {
                                           static_cast<WindowShape*>(self)->refresh();
                                         }),
                                         this);
  // The page draws the pill only once it has loaded, and a hidden window has nothing to cut until it is shown.
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     if (event == WEBKIT_LOAD_FINISHED) static_cast<WindowShape*>(self)->refresh();
                   }),
                   this);
  g_signal_connect(window_, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<WindowShape*>(self)->refresh();
                     return FALSE;
                   }),
                   this);
}

WindowShape::~WindowShape() {
  g_signal_handlers_disconnect_by_data(web_view_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  g_cancellable_cancel(pending_);
  g_object_unref(pending_);
  g_signal_handler_disconnect(gtk_widget_get_screen(GTK_WIDGET(window_)), composited_handler_);
  if (settle_timer_ != 0) g_source_remove(settle_timer_);
}

void WindowShape::use_visual() {
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window_), rgba);
}

void WindowShape::refresh() {
  cut_now();
  if (settle_timer_ != 0) g_source_remove(settle_timer_);
  settle_timer_ = g_timeout_add(kSettleMs, +[](gpointer self) -> gboolean {
    auto* shape = static_cast<WindowShape*>(self);
    shape->settle_timer_ = 0;
    shape->cut_now();
    return G_SOURCE_REMOVE;
  }, this);
}

void WindowShape::cut_now() {
  if (composited(window_)) {
    set_shape(window_, nullptr);
    return;
  }
  if (!gtk_widget_get_mapped(GTK_WIDGET(window_))) return;
  webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(web_view_), WEBKIT_SNAPSHOT_REGION_VISIBLE,
                               WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND, pending_, on_snapshot_ready, this);
}

void WindowShape::on_snapshot(cairo_surface_t* surface) {
  if (composited(window_)) {
    set_shape(window_, nullptr);
    return;
  }
  if (surface == nullptr) return;
  // The pixels that are more than half opaque: the pill's body, without the faint glow around it.
  cairo_region_t* region = gdk_cairo_region_create_from_surface(surface);
  if (cairo_region_is_empty(region)) {
    cairo_region_destroy(region);
    return;
  }
  set_shape(window_, region);
  cairo_region_destroy(region);
}

}  // namespace murmelo::platform
