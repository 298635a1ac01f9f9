// The portals are asked for their interfaces' version property: xdg-desktop-portal exports an interface only when
// a backend of this desktop implements it. The compositor is asked for its globals over a short connection of its
// own; the capsule itself stays an X11 client.
#include "platform/session_offers.h"

#include <gio/gio.h>

#include "platform/desktop_session.h"
#include "platform/linux/glib_ptr.h"
#include "platform/linux/wayland_globals.h"

namespace murmelo::platform {
namespace {

// D-Bus activation starts the portal service on the first call, which takes a moment on a cold session.
constexpr int kPortalPatienceMs = 3000;

bool portal_offers(GDBusConnection* bus, const char* interface) {
  if (bus == nullptr) return false;
  GVariantPtr answer(g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.DBus.Properties",
      "Get", g_variant_new("(ss)", interface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
      kPortalPatienceMs, nullptr, nullptr));
  return answer != nullptr;
}

bool installed(const char* program) { return GCharPtr(g_find_program_in_path(program)) != nullptr; }

}  // namespace

SessionOffers probe_session_offers() {
  SessionOffers offers;
  offers.wayland = desktop_session() == DesktopSession::kWayland;
  if (!offers.wayland) return offers;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  offers.global_shortcuts_portal = portal_offers(bus.get(), "org.freedesktop.portal.GlobalShortcuts");
  // The portal's keys alone would type into a clipboard the program cannot fill: the paste needs both.
  offers.remote_desktop_portal = portal_offers(bus.get(), "org.freedesktop.portal.RemoteDesktop") &&
                                 portal_offers(bus.get(), "org.freedesktop.portal.Clipboard");
  const auto globals = wayland_global_interfaces();
  offers.virtual_keyboard = globals.contains("zwp_virtual_keyboard_manager_v1");
  offers.data_control = globals.contains("zwlr_data_control_manager_v1");
  offers.wtype = installed("wtype");
  offers.wl_clipboard = installed("wl-copy") && installed("wl-paste");
  return offers;
}

}  // namespace murmelo::platform
