#include "platform/linux/secret_service_key.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "platform/linux/key_file.h"
#include "platform/linux/private_session_bus.h"
#include "shared/temp_dir.h"

extern char** environ;

namespace murmelo::platform {
namespace {

using testing::TempDir;

constexpr char kServiceXml[] = R"XML(
<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession"><arg direction="in" type="s"/><arg direction="in" type="v"/>
      <arg direction="out" type="v"/><arg direction="out" type="o"/></method>
    <method name="SearchItems"><arg direction="in" type="a{ss}"/>
      <arg direction="out" type="ao"/><arg direction="out" type="ao"/></method>
    <method name="GetSecrets"><arg direction="in" type="ao"/><arg direction="in" type="o"/>
      <arg direction="out" type="a{o(oayays)}"/></method>
    <method name="ReadAlias"><arg direction="in" type="s"/><arg direction="out" type="o"/></method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <method name="CreateItem"><arg direction="in" type="a{sv}"/><arg direction="in" type="(oayays)"/>
      <arg direction="in" type="b"/><arg direction="out" type="o"/><arg direction="out" type="o"/></method>
  </interface>
</node>)XML";

constexpr char kCollection[] = "/org/freedesktop/secrets/collection/login";
constexpr char kSession[] = "/org/freedesktop/secrets/session/1";

// The part of the Secret Service protocol that libsecret uses to store and look up a password, with the "plain"
// transfer; items live in memory.
class FakeSecretService {
 public:
  explicit FakeSecretService(const std::string& bus_address) {
    thread_ = std::thread([this, bus_address] { run(bus_address); });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return owned_ || failed_; });
  }
  ~FakeSecretService() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  size_t item_count() {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

 private:
  struct Item {
    std::map<std::string, std::string> attributes;
    std::string secret;
  };

  void run(const std::string& bus_address) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        bus_address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kServiceXml, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, on_get_property, nullptr, {}};
    g_dbus_connection_register_object(bus, "/org/freedesktop/secrets", node->interfaces[0], &vtable, this, nullptr,
                                      nullptr);
    // libsecret writes to the "default" alias path first; a keyring serves its default collection there too.
    for (const char* path : {kCollection, "/org/freedesktop/secrets/aliases/default"})
      g_dbus_connection_register_object(bus, path, node->interfaces[1], &vtable, this, nullptr, nullptr);
    g_bus_own_name_on_connection(
        bus, "org.freedesktop.secrets", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer self) { static_cast<FakeSecretService*>(self)->signal(true); },
        [](GDBusConnection*, const gchar*, gpointer self) { static_cast<FakeSecretService*>(self)->signal(false); },
        this, nullptr);
    g_main_loop_run(loop_);
    g_dbus_node_info_unref(node);
    g_object_unref(bus);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  void signal(bool owned) {
    std::lock_guard lock(mutex_);
    (owned ? owned_ : failed_) = true;
    ready_.notify_all();
  }

  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                   GError**, gpointer) {
    const gchar* collections[] = {kCollection, nullptr};
    return g_variant_new_objv(collections, -1);
  }

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    static_cast<FakeSecretService*>(self)->answer(method, parameters, invocation);
  }

  void answer(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    std::lock_guard lock(mutex_);
    if (method == "OpenSession") {
      const gchar* algorithm = nullptr;
      g_variant_get(parameters, "(&sv)", &algorithm, nullptr);
      if (std::string(algorithm) != "plain")
        return g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported",
                                                          "plain only");
      return g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(vo)", g_variant_new_string(""), kSession));
    }
    if (method == "ReadAlias") return g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kCollection));
    if (method == "SearchItems") {
      GVariantIter* wanted = nullptr;
      g_variant_get(parameters, "(a{ss})", &wanted);
      std::map<std::string, std::string> attributes;
      const gchar *key, *value;
      while (g_variant_iter_next(wanted, "{&s&s}", &key, &value)) attributes[key] = value;
      g_variant_iter_free(wanted);
      GVariantBuilder found;
      g_variant_builder_init(&found, G_VARIANT_TYPE("ao"));
      for (const auto& [path, item] : items_) {
        bool matches = true;
        for (const auto& [k, v] : attributes) matches = matches && item.attributes.count(k) && item.attributes.at(k) == v;
        if (matches) g_variant_builder_add(&found, "o", path.c_str());
      }
      return g_dbus_method_invocation_return_value(invocation, g_variant_new("(aoao)", &found, nullptr));
    }
    if (method == "GetSecrets") {
      GVariantIter* paths = nullptr;
      g_variant_get(parameters, "(ao&o)", &paths, nullptr);
      GVariantBuilder secrets;
      g_variant_builder_init(&secrets, G_VARIANT_TYPE("a{o(oayays)}"));
      const gchar* path = nullptr;
      while (g_variant_iter_next(paths, "&o", &path)) {
        const std::string& secret = items_.at(path).secret;
        g_variant_builder_add(
            &secrets, "{o(o@ay@ays)}", path, kSession, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, secret.data(), secret.size(), 1), "text/plain");
      }
      g_variant_iter_free(paths);
      return g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{o(oayays)})", &secrets));
    }
    if (method == "CreateItem") {
      GVariant* properties = g_variant_get_child_value(parameters, 0);
      GVariant* attributes = g_variant_lookup_value(properties, "org.freedesktop.Secret.Item.Attributes",
                                                    G_VARIANT_TYPE("a{ss}"));
      Item item;
      GVariantIter iter;
      g_variant_iter_init(&iter, attributes);
      const gchar *key, *value;
      while (g_variant_iter_next(&iter, "{&s&s}", &key, &value)) item.attributes[key] = value;
      GVariant* secret = g_variant_get_child_value(parameters, 1);
      GVariant* bytes = g_variant_get_child_value(secret, 2);
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_variant_get_fixed_array(bytes, &size, 1));
      item.secret.assign(data, size);
      const std::string path = std::string(kCollection) + "/" + std::to_string(items_.size() + 1);
      items_[path] = item;
      g_variant_unref(bytes);
      g_variant_unref(secret);
      g_variant_unref(attributes);
      g_variant_unref(properties);
      return g_dbus_method_invocation_return_value(invocation, g_variant_new("(oo)", path.c_str(), "/"));
    }
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method.c_str());
  }

  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable ready_;
  bool owned_ = false;
  bool failed_ = false;
  std::map<std::string, Item> items_;
};

TEST(SecretServiceKey, AKeyFileKeyMovesIntoTheSecretServiceAndStaysTheSame) {
  PrivateSessionBus bus;
  ASSERT_FALSE(bus.address().empty());
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  EXPECT_FALSE(secret_service_answers());

  FakeSecretService service(bus.address());
  EXPECT_TRUE(secret_service_answers());
  TempDir dir;
  const auto key_file = dir / "credential.key";
  auto from_file = load_or_create_key_file(key_file);
  ASSERT_TRUE(from_file) << from_file.error();

  auto moved = load_or_create_secret_service_key(key_file);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved.value(), from_file.value());
  EXPECT_FALSE(std::filesystem::exists(key_file));  // the key no longer lies in a file
  EXPECT_EQ(service.item_count(), 1u);

  auto again = load_or_create_secret_service_key(key_file);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again.value(), from_file.value());
  EXPECT_EQ(service.item_count(), 1u);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace murmelo::platform
