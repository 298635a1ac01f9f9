#include "platform/linux/portal_bus.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <utility>

#include "base/log.h"
#include "platform/app_paths.h"

namespace murmelo::platform {
namespace {

constexpr char kRequestInterface[] = "org.freedesktop.portal.Request";
constexpr char kSessionInterface[] = "org.freedesktop.portal.Session";
constexpr char kRegistryInterface[] = "org.freedesktop.host.portal.Registry";
// Long enough for a portal that is started on the first call; a request's dialog is waited for by its signal.
constexpr int kCallTimeoutMs = 10000;

GVariantPtr empty_dictionary() { return GVariantPtr(g_variant_ref_sink(g_variant_new("a{sv}", nullptr))); }

std::string error_text(const GError* error) { return error != nullptr ? error->message : "unknown failure"; }

bool means_not_offered(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS);
}

gboolean run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// One outstanding request: its Response subscription and who waits for the answer.
struct PendingRequest {
  GDBusConnection* connection;
  unsigned subscription = 0;
  std::string path;
  std::function<void(PortalAnswer)> answered;

  void finish(PortalAnswer answer) {
    if (subscription != 0) g_dbus_connection_signal_unsubscribe(connection, subscription);
    subscription = 0;
    if (auto callback = std::exchange(answered, nullptr)) callback(std::move(answer));
  }
};

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                 gpointer data) {
  auto pending = static_cast<std::shared_ptr<PendingRequest>*>(data);
  guint32 response = PortalAnswer::kOther;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &response, &results);
  PortalAnswer answer{response, GVariantPtr(results), {}};
  // The subscription, and with it this copy of the pointer, goes away inside finish(): keep the request alive.
  std::shared_ptr<PendingRequest> keep = *pending;
  keep->finish(std::move(answer));
}

void delete_pending(gpointer data) { delete static_cast<std::shared_ptr<PendingRequest>*>(data); }

unsigned subscribe_response(const std::shared_ptr<PendingRequest>& pending) {
  return g_dbus_connection_signal_subscribe(pending->connection, kPortalBusName, kRequestInterface, "Response",
                                            pending->path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                            on_response, new std::shared_ptr<PendingRequest>(pending),
                                            delete_pending);
}

void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               gpointer data) {
  (*static_cast<PortalBus::SignalHandler*>(data))(parameters);
}

void delete_handler(gpointer data) { delete static_cast<PortalBus::SignalHandler*>(data); }

}  // namespace

GVariant* request_options(const std::string& handle_token, const std::string& session_token,
                          const std::function<void(GVariantBuilder&)>& more) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(handle_token.c_str()));
  if (!session_token.empty()) {
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(session_token.c_str()));
  }
  if (more) more(options);
  return g_variant_builder_end(&options);
}

GVariant* PortalAnswer::result(const char* key) const {
  if (!results) return nullptr;
  return g_variant_lookup_value(results.get(), key, nullptr);
}

std::string PortalAnswer::session_handle() const {
  GVariantPtr handle(result("session_handle"));
  if (!handle || !(g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_STRING) ||
                   g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_OBJECT_PATH)))
    return {};
  return g_variant_get_string(handle.get(), nullptr);
}

PortalBus::PortalBus(GDBusConnection* connection, std::string sender_part)
    : connection_(connection),
      sender_part_(std::move(sender_part)),
      context_(g_main_context_new()),
      loop_(g_main_loop_new(context_, FALSE)) {
  thread_ = std::thread([this] {
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
  });
}

PortalBus::~PortalBus() {
  run([loop = loop_] { g_main_loop_quit(loop); });
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
  g_object_unref(connection_);
}

Result<std::shared_ptr<PortalBus>> PortalBus::connect(std::string_view app_id, const std::string& address) {
  GError* raw = nullptr;
  GCharPtr session_address(address.empty() ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw)
                                           : g_strdup(address.c_str()));
  if (!session_address) return fail("no session bus: " + error_text(GErrorPtr(raw).get()));
  // A connection of its own: the host registry accepts the application id only before any other portal call on
  // the connection, which the toolkit's shared connection cannot promise.
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* connection =
      g_dbus_connection_new_for_address_sync(session_address.get(), flags, nullptr, nullptr, &raw);
  if (connection == nullptr) return fail("session bus: " + error_text(GErrorPtr(raw).get()));
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  std::string sender = g_dbus_connection_get_unique_name(connection);
  if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  std::shared_ptr<PortalBus> bus(new PortalBus(connection, std::move(sender)));
  bus->register_app_id(app_id);
  return bus;
}

void PortalBus::register_app_id(std::string_view app_id) {
  GError* raw = nullptr;
  GVariantPtr reply(g_dbus_connection_call_sync(connection_, kPortalBusName, kPortalObjectPath, kRegistryInterface,
                                                "Register",
                                                g_variant_new("(s@a{sv})", std::string(app_id).c_str(),
                                                              g_variant_new("a{sv}", nullptr)),
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw));
  GErrorPtr error(raw);
  // Portals before the registry know a program outside a sandbox by its desktop entry alone.
  if (!reply && !means_not_offered(error.get())) {
    log_line("[portal]", "the portal did not take the application id " + std::string(app_id) + ": " +
                             error_text(error.get()));
  }
}

std::optional<std::uint32_t> PortalBus::version(const char* interface) {
  GError* raw = nullptr;
  GVariantPtr reply(g_dbus_connection_call_sync(connection_, kPortalBusName, kPortalObjectPath,
                                                "org.freedesktop.DBus.Properties", "Get",
                                                g_variant_new("(ss)", interface, "version"), G_VARIANT_TYPE("(v)"),
                                                G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw));
  GErrorPtr error(raw);
  if (!reply) return std::nullopt;
  GVariantPtr value;
  {
    GVariant* inner = nullptr;
    g_variant_get(reply.get(), "(v)", &inner);
    value.reset(inner);
  }
  if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
  return g_variant_get_uint32(value.get());
}

void PortalBus::run(std::function<void()> task) {
  g_main_context_invoke_full(context_, G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)),
                             delete_task);
}

std::string PortalBus::next_token() { return "murmelo" + std::to_string(++tokens_); }

std::string PortalBus::request_path(const std::string& token) const {
  return std::string(kPortalObjectPath) + "/request/" + sender_part_ + "/" + token;
}

std::string PortalBus::session_path(const std::string& token) const {
  return std::string(kPortalObjectPath) + "/session/" + sender_part_ + "/" + token;
}

void PortalBus::request(const char* interface, const char* method, GVariant* args, const std::string& token,
                        std::function<void(PortalAnswer)> answered) {
  auto pending = std::make_shared<PendingRequest>();
  pending->connection = connection_;
  pending->path = request_path(token);
  pending->answered = std::move(answered);
  // Listening before the call: the Response may arrive before the call's own reply.
  pending->subscription = subscribe_response(pending);
  struct CallState {
    std::shared_ptr<PendingRequest> pending;
  };
  g_dbus_connection_call(
      connection_, kPortalBusName, kPortalObjectPath, interface, method, args, G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<CallState> state(static_cast<CallState*>(data));
        GError* raw = nullptr;
        GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
        GErrorPtr error(raw);
        auto& waiting = state->pending;
        if (!reply) {
          waiting->finish({PortalAnswer::kOther, empty_dictionary(), error_text(error.get())});
          return;
        }
        const gchar* handle = nullptr;
        g_variant_get(reply.get(), "(&o)", &handle);
        // Portals older than the handle_token convention pick the path themselves.
        if (waiting->subscription != 0 && waiting->path != handle) {
          g_dbus_connection_signal_unsubscribe(waiting->connection, waiting->subscription);
          waiting->path = handle;
          waiting->subscription = subscribe_response(waiting);
        }
      },
      new CallState{pending});
}

void PortalBus::call(const char* interface, const char* method, GVariant* args,
                     std::function<void(Result<GVariantPtr>)> answered) {
  using Answered = std::function<void(Result<GVariantPtr>)>;
  g_dbus_connection_call(
      connection_, kPortalBusName, kPortalObjectPath, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE,
      kCallTimeoutMs, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Answered> done(static_cast<Answered*>(data));
        GError* raw = nullptr;
        GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
        GErrorPtr error(raw);
        if (!reply) {
          (*done)(fail(error_text(error.get())));
          return;
        }
        (*done)(std::move(reply));
      },
      new Answered(std::move(answered)));
}

void PortalBus::call_for_descriptor(const char* interface, const char* method, GVariant* args,
                                    std::function<void(Result<int>)> answered) {
  using Answered = std::function<void(Result<int>)>;
  g_dbus_connection_call_with_unix_fd_list(
      connection_, kPortalBusName, kPortalObjectPath, interface, method, args, G_VARIANT_TYPE("(h)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Answered> done(static_cast<Answered*>(data));
        GError* raw = nullptr;
        GUnixFDList* raw_list = nullptr;
        GVariantPtr reply(
            g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source), &raw_list, result, &raw));
        GErrorPtr error(raw);
        GObjectPtr<GUnixFDList> list(raw_list);
        if (!reply) {
          (*done)(fail(error_text(error.get())));
          return;
        }
        gint32 index = -1;
        g_variant_get(reply.get(), "(h)", &index);
        const int fd = list ? g_unix_fd_list_get(list.get(), index, &raw) : -1;
        GErrorPtr fd_error(raw);
        if (fd < 0) {
          (*done)(fail("no file descriptor in the answer: " + error_text(fd_error.get())));
          return;
        }
        (*done)(fd);
      },
      new Answered(std::move(answered)));
}

unsigned PortalBus::subscribe(const char* interface, const char* signal, SignalHandler handler, const char* path) {
  return g_dbus_connection_signal_subscribe(connection_, kPortalBusName, interface, signal, path,
                                            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal,
                                            new SignalHandler(std::move(handler)), delete_handler);
}

void PortalBus::unsubscribe(unsigned subscription) { g_dbus_connection_signal_unsubscribe(connection_, subscription); }

void PortalBus::close_session(const std::string& session_path) {
  g_dbus_connection_call(connection_, kPortalBusName, session_path.c_str(), kSessionInterface, "Close", nullptr,
                         nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr, nullptr);
}

Result<std::shared_ptr<PortalBus>> session_portal_bus() {
  // The hotkeys and the paste share it: the registry takes one application id per connection.
  static const Result<std::shared_ptr<PortalBus>> bus = PortalBus::connect(kAppIdentifier);
  return bus;
}

}  // namespace murmelo::platform
