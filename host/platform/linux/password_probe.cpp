// Password-field detection over AT-SPI, spoken directly on a private D-Bus connection to the accessibility bus:
// libatspi dispatches on the default main context, which the GTK thread of this very program runs, so it cannot
// be used from a worker thread safely. The element that has the focus is followed from the applications' focus
// events, taken in on the worker's own main context between questions; a question then asks only that element
// for its role. Walking every application's tree for each question would cost one synchronous call per
// application and window, far beyond the caller's patience on a desktop with many applications. The walk is made
// once, at start, for the element that had the focus before the events began.
#include "platform/password_probe.h"

#include <gio/gio.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/accessible_focus.h"
#include "platform/linux/glib_ptr.h"

namespace murmelo::platform {
namespace {

constexpr int kCallTimeoutMs = 1000;
// The caller waits 50 ms: a re-check that takes longer falls back on the role the element had when it took the
// focus.
constexpr int kRecheckTimeoutMs = 30;
// Events are taken in just before a question is answered, too: the role they ask for must not hold that up long.
constexpr int kFocusRoleTimeoutMs = 100;
constexpr guint32 kStateActive = 1;
constexpr guint32 kStateFocused = 12;
constexpr guint32 kRolePasswordText = 40;
constexpr gint32 kMatchAll = 1;
constexpr gint32 kSortCanonical = 1;
constexpr char kAccessible[] = "org.a11y.atspi.Accessible";
// Applications send only the events some listener has registered with the registry.
constexpr const char* kFollowedEvents[] = {"object:state-changed:focused", "focus:"};

struct GMainContextUnref {
  void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
using GMainContextPtr = std::unique_ptr<GMainContext, GMainContextUnref>;

struct ObjectRef {
  std::string bus_name;
  std::string path;
  bool operator==(const ObjectRef&) const = default;
};

std::string error_text(const GErrorPtr& error) { return error ? error->message : "unknown error"; }

class AtspiPasswordProbe : public PasswordProbe {
 public:
  explicit AtspiPasswordProbe(GObjectPtr<GDBusConnection> bus)
      : bus_(std::move(bus)), context_(g_main_context_new()) {
    // Signal callbacks run on the main context that is the thread's default when they are subscribed.
    g_main_context_push_thread_default(context_.get());
    subscriptions_.push_back(subscribe("org.a11y.atspi.Event.Object", "StateChanged"));
    subscriptions_.push_back(subscribe("org.a11y.atspi.Event.Focus", "Focus"));
    g_main_context_pop_thread_default(context_.get());
    for (const char* event : kFollowedEvents) register_event(event);
    if (auto focused = focused_element_by_walking()) focus_on(*focused);
  }
  ~AtspiPasswordProbe() override {
    for (guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_.get(), id);
  }

  bool wait_for_events() override {
    g_main_context_iteration(context_.get(), TRUE);
    return true;
  }

  void wake() override { g_main_context_wakeup(context_.get()); }

  PasswordFieldAnswer focused_element_is_password() override {
    while (g_main_context_iteration(context_.get(), FALSE)) {
    }
    if (!focus_) return PasswordFieldAnswer::kUnknown;
    // This program's own tree is served by its event-loop thread, which may be the one waiting for this answer.
    if (process_of(focus_->bus_name) == own_process_) return PasswordFieldAnswer::kUnknown;
    if (auto rechecked = role_of(*focus_, kRecheckTimeoutMs)) focus_role_ = rechecked;
    if (!focus_role_) return PasswordFieldAnswer::kUnknown;
    return *focus_role_ == kRolePasswordText ? PasswordFieldAnswer::kYes : PasswordFieldAnswer::kNo;
  }

 private:
  guint subscribe(const char* interface, const char* member) {
    return g_dbus_connection_signal_subscribe(bus_.get(), nullptr, interface, member, nullptr, nullptr,
                                              G_DBUS_SIGNAL_FLAGS_NONE, on_event, this, nullptr);
  }

  void register_event(const char* event) {
    const gchar* no_properties[] = {nullptr};
    call({"org.a11y.atspi.Registry", "/org/a11y/atspi/registry"}, "org.a11y.atspi.Registry", "RegisterEvent",
         g_variant_new("(s^ass)", event, no_properties, ""), "()", kCallTimeoutMs);
  }

  static void on_event(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*, const gchar* member,
                       GVariant* body, gpointer self) {
    if (sender == nullptr || path == nullptr || !g_variant_is_of_type(body, G_VARIANT_TYPE_TUPLE) ||
        g_variant_n_children(body) < 2)
      return;
    static_cast<AtspiPasswordProbe*>(self)->take_event(sender, path, member, body);
  }

  std::optional<guint32> role_of(const ObjectRef& object, int timeout_ms) {
    auto role = call(object, kAccessible, "GetRole", nullptr, "(u)", timeout_ms);
    if (!role) return std::nullopt;
    guint32 role_number = 0;
    g_variant_get(role.get(), "(u)", &role_number);
    return role_number;
  }

  void focus_on(const ObjectRef& object) {
    if (focus_ == object) return;
    focus_ = object;
    focus_role_.reset();
    const guint32 process = process_of(object.bus_name);
    // What X11 cannot see in a Wayland session: which application the user works in.
    publish_focused_process(process);
    if (process != own_process_) focus_role_ = role_of(object, kFocusRoleTimeoutMs);
  }

  void take_event(const gchar* sender, const gchar* path, const gchar* member, GVariant* body) {
    ObjectRef object{sender, path};
    if (std::string_view(member) == "Focus") return focus_on(object);
    GVariantPtr detail(g_variant_get_child_value(body, 0));
    GVariantPtr gained(g_variant_get_child_value(body, 1));
    if (!g_variant_is_of_type(detail.get(), G_VARIANT_TYPE_STRING) ||
        !g_variant_is_of_type(gained.get(), G_VARIANT_TYPE_INT32) ||
        std::string_view(g_variant_get_string(detail.get(), nullptr)) != "focused")
      return;
    if (g_variant_get_int32(gained.get()) != 0) {
      focus_on(object);
    } else if (focus_ == object) {
      focus_.reset();
    }
  }

  guint32 process_of(const std::string& bus_name) {
    if (auto known = processes_.find(bus_name); known != processes_.end()) return known->second;
    auto reply = call({"org.freedesktop.DBus", "/org/freedesktop/DBus"}, "org.freedesktop.DBus",
                      "GetConnectionUnixProcessID", g_variant_new("(s)", bus_name.c_str()), "(u)", kCallTimeoutMs);
    guint32 process = 0;
    if (reply) g_variant_get(reply.get(), "(u)", &process);
    // A unique bus name is never given to another connection, so its answer holds for good.
    if (reply) processes_[bus_name] = process;
    return process;
  }

  GVariantPtr call(const ObjectRef& object, const char* interface, const char* method, GVariant* parameters,
                   const char* reply_type, int timeout_ms) {
    return GVariantPtr(g_dbus_connection_call_sync(bus_.get(), object.bus_name.c_str(), object.path.c_str(),
                                                   interface, method, parameters, G_VARIANT_TYPE(reply_type),
                                                   G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, nullptr));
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
    auto reply = call(parent, kAccessible, "GetChildren", nullptr, "(a(so))", kCallTimeoutMs);
    return reply ? object_list(reply.get()) : std::vector<ObjectRef>{};
  }

  bool has_state(const ObjectRef& object, guint32 state) {
    auto reply = call(object, kAccessible, "GetState", nullptr, "(au)", kCallTimeoutMs);
    if (!reply) return false;
    GVariantPtr words(g_variant_get_child_value(reply.get(), 0));
    gsize count = 0;
    const auto* bits = static_cast<const guint32*>(g_variant_get_fixed_array(words.get(), &count, sizeof(guint32)));
    return state / 32 < count && (bits[state / 32] >> (state % 32) & 1u);
  }

  std::optional<ObjectRef> focused_element_by_walking() {
    for (const ObjectRef& application : children({"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"})) {
      if (process_of(application.bus_name) == own_process_) continue;
      for (const ObjectRef& window : children(application)) {
        if (!has_state(window, kStateActive)) continue;
        if (auto focused = focused_descendant(window)) return focused;
      }
    }
    return std::nullopt;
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
                      g_variant_new("(@(aiia{ss}iaiiasib)uib)", rule, kSortCanonical, 1, TRUE), "(a(so))",
                      kCallTimeoutMs);
    if (!reply) return std::nullopt;
    auto matches = object_list(reply.get());
    if (matches.empty()) return std::nullopt;
    return matches.front();
  }

  GObjectPtr<GDBusConnection> bus_;
  GMainContextPtr context_;
  std::vector<guint> subscriptions_;
  std::optional<ObjectRef> focus_;
  std::optional<guint32> focus_role_;  // as the element told it last
  std::map<std::string, guint32> processes_;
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
