// Password-field detection over AT-SPI, spoken directly on a private D-Bus connection to the accessibility bus:
// libatspi dispatches on the default main context, which the GTK thread of this very program runs, so it cannot
// be used from a worker thread safely. The focused element is looked up in the active window of each accessible
// application through the Collection interface, and a password text role answers yes.
#include "platform/password_probe.h"

#include <gio/gio.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/glib_ptr.h"

namespace murmelo::platform {
namespace {

constexpr int kCallTimeoutMs = 1000;
constexpr guint32 kStateActive = 1;
constexpr guint32 kStateFocused = 12;
constexpr guint32 kRolePasswordText = 40;
constexpr gint32 kMatchAll = 1;
constexpr gint32 kSortCanonical = 1;
constexpr char kAccessible[] = "org.a11y.atspi.Accessible";

struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct ObjectRef {
  std::string bus_name;
  std::string path;
};

std::string error_text(const GErrorPtr& error) { return error ? error->message : "unknown error"; }

class AtspiPasswordProbe : public PasswordProbe {
 public:
  explicit AtspiPasswordProbe(GObjectPtr<GDBusConnection> bus) : bus_(std::move(bus)) {}

  PasswordFieldAnswer focused_element_is_password() override {
    for (const ObjectRef& application : children({"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"})) {
      // This program's own tree is served by its event-loop thread, which may be the one waiting for this answer.
      if (process_of(application.bus_name) == own_process_) continue;
      for (const ObjectRef& window : children(application)) {
        if (!has_state(window, kStateActive)) continue;
        auto focused = focused_descendant(window);
        if (!focused) continue;
        auto role = call(*focused, kAccessible, "GetRole", nullptr, "(u)");
        if (!role) return PasswordFieldAnswer::kUnknown;
        guint32 role_number = 0;
        g_variant_get(role.get(), "(u)", &role_number);
        return role_number == kRolePasswordText ? PasswordFieldAnswer::kYes : PasswordFieldAnswer::kNo;
      }
    }
    return PasswordFieldAnswer::kUnknown;
  }

 private:
  guint32 process_of(const std::string& bus_name) {
    auto reply = call({"org.freedesktop.DBus", "/org/freedesktop/DBus"}, "org.freedesktop.DBus",
                      "GetConnectionUnixProcessID", g_variant_new("(s)", bus_name.c_str()), "(u)");
    guint32 process = 0;
    if (reply) g_variant_get(reply.get(), "(u)", &process);
    return process;
  }

  GVariantPtr call(const ObjectRef& object, const char* interface, const char* method, GVariant* parameters,
                   const char* reply_type) {
    return GVariantPtr(g_dbus_connection_call_sync(bus_.get(), object.bus_name.c_str(), object.path.c_str(),
                                                   interface, method, parameters, G_VARIANT_TYPE(reply_type),
                                                   G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr));
  }

  static std::vector<ObjectRef> object_list(GVariant* list) {
    std::vector<ObjectRef> objects;
    GVariantIter* iter = nullptr;
    g_variant_get(list, "(a(so))", &iter);
    const gchar* name = nullptr;
    const gchar* path = nullptr;
    while (g_variant_iter_next(iter, "(&s&o)", &name, &path)) objects.push_back({name, path});
    g_variant_iter_free(iter);
    return objects;
  }

  std::vector<ObjectRef> children(const ObjectRef& parent) {
    auto reply = call(parent, kAccessible, "GetChildren", nullptr, "(a(so))");
    return reply ? object_list(reply.get()) : std::vector<ObjectRef>{};
  }

  bool has_state(const ObjectRef& object, guint32 state) {
    auto reply = call(object, kAccessible, "GetState", nullptr, "(au)");
    if (!reply) return false;
    GVariantPtr words(g_variant_get_child_value(reply.get(), 0));
    gsize count = 0;
    const auto* bits = static_cast<const guint32*>(g_variant_get_fixed_array(words.get(), &count, sizeof(guint32)));
    return state / 32 < count && (bits[state / 32] >> (state % 32) & 1u);
  }

  std::optional<ObjectRef> focused_descendant(const ObjectRef& window) {
    // MatchRule (aiia{ss}iaiiasib): states, their match type, attributes, roles, interfaces, invert.
    GVariantBuilder states;
    g_variant_builder_init(&states, G_VARIANT_TYPE("ai"));
    g_variant_builder_add(&states, "i", static_cast<gint32>(1u << kStateFocused));
    g_variant_builder_add(&states, "i", 0);
    GVariantBuilder roles;
    g_variant_builder_init(&roles, G_VARIANT_TYPE("ai"));
    for (int word = 0; word < 4; ++word) g_variant_builder_add(&roles, "i", 0);
    GVariant* rule = g_variant_new("(aiia{ss}iaiiasib)", &states, kMatchAll, nullptr, kMatchAll, &roles, kMatchAll,
                                   nullptr, kMatchAll, FALSE);
    auto reply = call(window, "org.a11y.atspi.Collection", "GetMatches",
                      g_variant_new("(@(aiia{ss}iaiiasib)uib)", rule, kSortCanonical, 1, TRUE), "(a(so))");
    if (!reply) return std::nullopt;
    auto matches = object_list(reply.get());
    if (matches.empty()) return std::nullopt;
    return matches.front();
  }

  GObjectPtr<GDBusConnection> bus_;
  const guint32 own_process_ = static_cast<guint32>(getpid());
};

}  // namespace

Result<std::unique_ptr<PasswordProbe>> open_password_probe() {
  constexpr char kOff[] = " — детект пароля по AT-SPI отключён, работаем по эвристике exe/title";
  GError* raw_error = nullptr;
  GObjectPtr<GDBusConnection> session(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  GErrorPtr error(raw_error);
  if (!session) return fail("нет сессионной шины D-Bus: " + error_text(error) + kOff);

  GVariantPtr address(g_dbus_connection_call_sync(session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                  "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw_error));
  error.reset(raw_error);
  if (!address) return fail("шина AT-SPI недоступна: " + error_text(error) + kOff);
  const gchar* address_text = nullptr;
  g_variant_get(address.get(), "(&s)", &address_text);

  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GObjectPtr<GDBusConnection> bus(
      g_dbus_connection_new_for_address_sync(address_text, flags, nullptr, nullptr, &raw_error));
  error.reset(raw_error);
  if (!bus) return fail("не удалось подключиться к шине AT-SPI: " + error_text(error) + kOff);
  return std::unique_ptr<PasswordProbe>(std::make_unique<AtspiPasswordProbe>(std::move(bus)));
}

}  // namespace murmelo::platform
