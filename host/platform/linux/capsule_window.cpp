#include "platform/capsule_window.h"

#include <gtk/gtk.h>
#include <gdk/gdkx.h>
// Xlib names a macro Status, which would rename the host's own result type below.
#undef Status

#include <cmath>
#include <utility>

#include "platform/linux/page_view.h"
#include "platform/linux/window_shape.h"
#include "platform/linux/window_stacking.h"

namespace murmelo::platform {
namespace {

// The Windows extended-style bits that the Linux hints stand for, so that the "[noactivate]" line reads alike.
constexpr std::uint64_t kExTopmost = 0x8;
constexpr std::uint64_t kExToolWindow = 0x80;
constexpr std::uint64_t kExNoActivate = 0x08000000;

std::int32_t scaled(int value, int scale) { return static_cast<std::int32_t>(value * scale); }
std::uint32_t scaled_size(int value, int scale) { return static_cast<std::uint32_t>(std::max(value, 0) * scale); }

MonitorInfo monitor_info(GdkMonitor* monitor) {
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle bounds;
  GdkRectangle work;
  gdk_monitor_get_geometry(monitor, &bounds);
  gdk_monitor_get_workarea(monitor, &work);
  return MonitorInfo{
      {scaled(bounds.x, scale), scaled(bounds.y, scale), scaled_size(bounds.width, scale),
       scaled_size(bounds.height, scale)},
      PhysicalRect{scaled(work.x, scale), scaled(work.y, scale), scaled_size(work.width, scale),
                   scaled_size(work.height, scale)},
      static_cast<double>(scale)};
}

class GtkCapsuleWindow final : public CapsuleWindow {
 public:
  GtkCapsuleWindow(const CapsuleWindowConfig& config, const PageSource& page) : page_(page) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    g_object_ref_sink(window_);
    gtk_window_set_title(window_, config.title.c_str());
    gtk_window_set_decorated(window_, FALSE);
    gtk_window_set_resizable(window_, FALSE);
    gtk_window_set_keep_above(window_, TRUE);
    gtk_window_set_skip_taskbar_hint(window_, TRUE);
    gtk_window_set_skip_pager_hint(window_, TRUE);
    gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_UTILITY);
    gtk_window_set_accept_focus(window_, FALSE);
    gtk_window_set_focus_on_map(window_, FALSE);
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
    gtk_widget_set_size_request(GTK_WIDGET(window_), static_cast<int>(config.size.width),
                                static_cast<int>(config.size.height));
    shape_ = std::make_unique<WindowShape>(window_, page_.widget());
    gtk_container_add(GTK_CONTAINER(window_), page_.widget());
    // Closing the capsule ends the program.
    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                       gtk_main_quit();
                       return FALSE;
                     }),
                     nullptr);
    // Mapped by the first show(), once start-up has placed it, so that it never flashes at the screen's corner.
    gtk_widget_show(page_.widget());
    gtk_widget_realize(GTK_WIDGET(window_));
  }

  ~GtkCapsuleWindow() override {
    stacking_.reset();
    shape_.reset();
    gtk_widget_destroy(GTK_WIDGET(window_));
    g_object_unref(window_);
  }

  std::uint64_t native_handle() const override {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    return gdk != nullptr && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_window_get_xid(gdk) : 0;
  }

  PageView& page() override { return page_; }

  std::optional<MonitorInfo> current_monitor() const override {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return std::nullopt;
    GdkMonitor* monitor = gdk != nullptr ? gdk_display_get_monitor_at_window(display, gdk)
                                         : gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return std::nullopt;
    return monitor_info(monitor);
  }

  std::optional<MonitorInfo> primary_monitor() const override {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (monitor == nullptr && display != nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return std::nullopt;
    return monitor_info(monitor);
  }

  double scale_factor() const override { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }

  std::optional<PhysicalPoint> outer_position() const override {
    if (moved_to_) return *moved_to_;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gdk == nullptr) return std::nullopt;
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    const int scale = gdk_window_get_scale_factor(gdk);
    return PhysicalPoint{scaled(frame.x, scale), scaled(frame.y, scale)};
  }

  std::optional<PhysicalSize> outer_size() const override {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gdk == nullptr) return std::nullopt;
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    const int scale = gdk_window_get_scale_factor(gdk);
    return PhysicalSize{scaled_size(frame.width, scale), scaled_size(frame.height, scale)};
  }

  std::optional<PhysicalSize> inner_size() const override {
    int width = 0;
    int height = 0;
    gtk_widget_get_size_request(GTK_WIDGET(window_), &width, &height);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    return PhysicalSize{scaled_size(width, scale), scaled_size(height, scale)};
  }

  Status set_position(PhysicalPoint position) override {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    gtk_window_move(window_, position.x / scale, position.y / scale);
    // The window manager moves the window a moment later; what was asked for is where the window is going.
    moved_to_ = position;
    return done();
  }

  Status set_size(PhysicalSize size) override {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    gtk_widget_set_size_request(GTK_WIDGET(window_), static_cast<int>(size.width) / scale,
                                static_cast<int>(size.height) / scale);
    gtk_window_resize(window_, static_cast<int>(size.width) / scale, static_cast<int>(size.height) / scale);
    return done();
  }

  void show() override {
    gtk_widget_show(GTK_WIDGET(window_));
    gtk_window_set_keep_above(window_, TRUE);
  }
  // Sent to the server now, not when the loop next goes idle: the page asks for a paste right behind the hide, and
  // the paste keeps the loop busy until its keystroke is sent.
  void hide() override {
    gtk_widget_hide(GTK_WIDGET(window_));
    gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(window_)));
  }
  void unminimize() override { gtk_window_deiconify(window_); }
  std::optional<bool> is_visible() const override { return gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE; }

  Status set_focus() override {
    // A non-activating window refuses the focus; let it take the focus this once and go back to refusing clicks.
    const bool was_activating = gtk_window_get_accept_focus(window_) != FALSE;
    if (!was_activating) gtk_window_set_accept_focus(window_, TRUE);
    gtk_window_present_with_time(window_, gtk_get_current_event_time());
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_))) gdk_window_focus(gdk, GDK_CURRENT_TIME);
    if (!was_activating) gtk_window_set_accept_focus(window_, FALSE);
    return done();
  }

  void reassert_topmost() override {
    // Asks the window manager for the above layer again and restacks the window there, without activating it.
    gtk_window_set_keep_above(window_, TRUE);
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_))) {
      gdk_window_set_keep_above(gdk, TRUE);
      gdk_window_raise(gdk);
    }
  }

  StackingReports watch_stacking(std::function<void()> changed) override {
    stacking_ = std::make_unique<WindowStacking>(window_, std::move(changed));
    return stacking_->reports();
  }

  bool is_covered() const override { return stacking_ != nullptr && stacking_->is_covered(); }

  void apply_transparency_fix() override { shape_->refresh(); }

  ActivationStyle set_activating(bool activating) override {
    ActivationStyle style{current_style(), 0};
    gtk_window_set_accept_focus(window_, activating ? TRUE : FALSE);
    gtk_window_set_keep_above(window_, TRUE);
    style.after = current_style();
    return style;
  }

  // Once the window manager reports the window where it was sent, the server's word is current again.
  void on_configured(const GdkEventConfigure& event) {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    if (moved_to_ && moved_to_->x == scaled(event.x, scale) && moved_to_->y == scaled(event.y, scale)) {
      moved_to_.reset();
    }
  }

  GtkWindow* gtk_window() const { return window_; }

 private:
  std::uint64_t current_style() const {
    std::uint64_t style = kExTopmost | kExToolWindow;
    if (!gtk_window_get_accept_focus(window_)) style |= kExNoActivate;
    return style;
  }

  WebKitPageView page_;
  GtkWindow* window_ = nullptr;
  std::unique_ptr<WindowShape> shape_;
  std::unique_ptr<WindowStacking> stacking_;
  std::optional<PhysicalPoint> moved_to_;
};

}  // namespace

Result<std::unique_ptr<CapsuleWindow>> create_capsule_window(const CapsuleWindowConfig& config,
                                                             const PageSource& page) {
  if (gdk_display_get_default() == nullptr) return fail("no display to create the capsule window on");
  auto window = std::make_unique<GtkCapsuleWindow>(config, page);
  g_signal_connect(window->gtk_window(), "configure-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventConfigure* event, gpointer self) -> gboolean {
                     static_cast<GtkCapsuleWindow*>(self)->on_configured(*event);
                     return FALSE;
                   }),
                   window.get());
  return std::unique_ptr<CapsuleWindow>(std::move(window));
}

}  // namespace murmelo::platform
