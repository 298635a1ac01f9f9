/*
 * Puts an icon with a menu into the desktop's tray. create_tray builds a GtkTray, which fills one
 * GTK menu from the spec, decodes the icon and then asks the session bus which kind of tray to
 * use: an AppIndicator or the older GTK status icon. Both show the same menu. The signal handlers
 * hold raw pointers to the tray and to its menu actions, so neither may move in memory once build
 * has run.
 */
#include "platform/tray.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <fstream>

#include "platform/app_paths.h"
#include "platform/linux/glib_ptr.h"

namespace murmelo::platform {
namespace {

// What an item's "activate" handler gets as its user data: the callback shared by the items and
// the id that tells them apart.
struct MenuAction {
  std::function<void(std::string_view)> handler;
  std::string id;
};

// A StatusNotifier host (the panels of KDE, GNOME with its extension, XFCE, ...) shows AppIndicator icons; without
// one only the older XEmbed tray of a status icon has a chance to appear.
bool status_notifier_host_runs() {
  GError* error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  // Asks the bus itself whether the name has an owner, and waits at most 500 ms. Any failure
  // counts as no host, which leads to the status icon.
  GVariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 500,
      nullptr, &error));
  if (!reply) {
    g_clear_error(&error);
    return false;
  }
  gboolean owned = FALSE;
  g_variant_get(reply.get(), "(b)", &owned);
  return owned != FALSE;
}

Result<GdkPixbuf*> load_icon(std::span<const std::uint8_t> png) {
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  GError* error = nullptr;
  // Closing the loader finishes the decoding, so the pixbuf is asked for only afterwards. The
  // chain stops at the first failure; if there was no loader at all, no error is set and the
  // fallback text is used.
  if (!loader || !gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &error) ||
      !gdk_pixbuf_loader_close(loader.get(), &error)) {
    GErrorPtr owned(error);
    return fail(std::string("tray icon image: ") + (owned ? owned->message : "cannot load"));
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (pixbuf == nullptr) return fail("tray icon image: empty");
  // The loader owns the pixbuf and goes away on return; the extra reference keeps the image alive
  // and passes to the caller, who must release it.
  return GDK_PIXBUF(g_object_ref(pixbuf));
}

class GtkTray final : public Tray {
 public:
  explicit GtkTray(const TraySpec& tray_spec) : spec_(tray_spec) {}
  ~GtkTray() override {
    // The icons go before the menu they show.
    status_icon_.reset();
    indicator_.reset();
    // Null when build could not create the menu.
    if (menu_ != nullptr) gtk_widget_destroy(menu_);
  }
  GtkTray(const GtkTray&) = delete;
  GtkTray& operator=(const GtkTray&) = delete;

  Status build() {
    menu_ = gtk_menu_new();
    if (menu_ == nullptr) return fail("tray: cannot create the menu");
    g_object_ref_sink(menu_);
    // Each handler below keeps the address of its element, so the vector must not reallocate. With
    // three items, room for three is set aside and the three push_backs leave the earlier elements
    // in place.
    actions_.reserve(spec_.items.size());
    for (const auto& item : spec_.items) {
      GtkWidget* entry = gtk_menu_item_new_with_label(item.label.c_str());
      if (entry == nullptr) return fail("tray: cannot create the menu item " + item.id);
      actions_.push_back(MenuAction{spec_.on_menu_item, item.id});
      // The plus turns the captureless lambda into a plain function pointer, which G_CALLBACK can
      // cast.
      g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer action) {
                         auto* chosen = static_cast<MenuAction*>(action);
                         chosen->handler(chosen->id);
                       }),
                       &actions_.back());
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), entry);
    }
    gtk_widget_show_all(menu_);
    auto icon = load_icon(spec_.icon_png);
    if (!icon) return fail(icon.error());
    // Takes over the reference from load_icon and drops it when build returns. By then the status
    // icon holds its own, or the indicator has the image as a file.
    GObjectPtr<GdkPixbuf> pixbuf(icon.value());
    return status_notifier_host_runs() ? build_indicator(pixbuf.get()) : build_status_icon(pixbuf.get());
  }

 private:
  Status build_indicator(GdkPixbuf* pixbuf) {
    // AppIndicator takes icons by file name: the image goes to the program's data folder once.
    auto folder = data_folder();
    if (!folder) return fail("tray: no data folder for the icon");
    // A folder that could not be created shows up as the error of the save that follows.
    std::error_code ignored;
    std::filesystem::create_directories(*folder, ignored);
    const auto icon_path = *folder / "murmelo-tray.png";
    GError* error = nullptr;
    if (!gdk_pixbuf_save(pixbuf, icon_path.c_str(), "png", &error, nullptr)) {
      GErrorPtr owned(error);
      return fail(std::string("tray icon: ") + owned->message);
    }
    indicator_.reset(app_indicator_new(kAppIdentifier, icon_path.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
    if (!indicator_) return fail("tray: cannot create the indicator");
    // A StatusNotifier item has no tooltip in this library: hosts show its title and the icon's description.
    app_indicator_set_title(indicator_.get(), spec_.tooltip.c_str());
    app_indicator_set_icon_full(indicator_.get(), icon_path.c_str(), spec_.tooltip.c_str());
    // A new indicator is passive, which hosts do not show.
    app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
    // Every click on an indicator opens its menu; the library's one other gesture, the secondary activation (a
    // middle click), can only activate an item of that menu. The left click's show-or-hide gets an item of its
    // own here, as that target.
    GtkWidget* toggle = gtk_menu_item_new_with_label(("Show or hide " + spec_.tooltip).c_str());
    g_signal_connect(toggle, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer self) {
                       static_cast<GtkTray*>(self)->spec_.on_left_click();
                     }),
                     this);
    // Goes above the items of the spec. It was not there when build showed the whole menu, so it
    // needs a show of its own.
    gtk_menu_shell_prepend(GTK_MENU_SHELL(menu_), toggle);
    gtk_widget_show(toggle);
    app_indicator_set_menu(indicator_.get(), GTK_MENU(menu_));
    // The target has to be an item of the indicator's menu, so this comes after the item is added
    // and the menu is set.
    app_indicator_set_secondary_activate_target(indicator_.get(), toggle);
    return done();
  }

  Status build_status_icon(GdkPixbuf* pixbuf) {
    // GTK 3 marks GtkStatusIcon as deprecated; the pair of macros silences those warnings for this
    // block only.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    status_icon_.reset(gtk_status_icon_new_from_pixbuf(pixbuf));
    if (!status_icon_) return fail("tray: cannot create the status icon");
    gtk_status_icon_set_tooltip_text(status_icon_.get(), spec_.tooltip.c_str());
    gtk_status_icon_set_title(status_icon_.get(), spec_.tooltip.c_str());
    gtk_status_icon_set_visible(status_icon_.get(), TRUE);
    g_signal_connect(status_icon_.get(), "button-release-event",
                     G_CALLBACK(+[](GtkStatusIcon*, GdkEventButton* event, gpointer self) -> gboolean {
                       // The left click reaches the program directly here, so this menu needs no
                       // show-or-hide item. Returning FALSE leaves the event to GTK's further
                       // handling.
                       if (event->button == GDK_BUTTON_PRIMARY) static_cast<GtkTray*>(self)->spec_.on_left_click();
                       return FALSE;
                     }),
                     this);
    g_signal_connect(status_icon_.get(), "popup-menu",
                     G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer self) {
                       gtk_menu_popup_at_pointer(GTK_MENU(static_cast<GtkTray*>(self)->menu_), nullptr);
                     }),
                     this);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return done();
  }

  // A copy, because the handlers call its callbacks long after create_tray has returned.
  TraySpec spec_;
  GtkWidget* menu_ = nullptr;
  std::vector<MenuAction> actions_;
  // After a successful build exactly one of these two is set.
  GObjectPtr<AppIndicator> indicator_;
  GObjectPtr<GtkStatusIcon> status_icon_;
};

}  // namespace

Result<std::unique_ptr<Tray>> create_tray(const TraySpec& tray_spec) {
  // Lives on the heap before build runs, since build hands its address to signal handlers. If
  // build fails, the destructor clears up whatever was made so far.
  auto tray = std::make_unique<GtkTray>(tray_spec);
  auto built = tray->build();
  if (!built) return fail(built.error());
  return std::unique_ptr<Tray>(std::move(tray));
}

}  // namespace murmelo::platform
