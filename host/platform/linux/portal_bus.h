// The desktop portal (xdg-desktop-portal) on the session bus, for a program that runs outside a sandbox: a
// connection of the program's own, registered under its application id where the portal offers that, and a thread
// that holds the portal's conversations: requests are answered later by Response signals and the desktop sends its
// signals when it likes, so neither the event loop nor a paste that waits for the portal holds the other up.
#pragma once

#include <glib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/result.h"
#include "platform/linux/glib_ptr.h"

typedef struct _GDBusConnection GDBusConnection;

namespace murmelo::platform {

inline constexpr char kPortalBusName[] = "org.freedesktop.portal.Desktop";
inline constexpr char kPortalObjectPath[] = "/org/freedesktop/portal/desktop";

// The desktop's answer to one request. `response` is the Request's code: 0 granted, 1 the user dismissed the
// dialog, 2 anything else; a call the portal refused outright (no such interface, a broken argument) comes back
// as 2 with its error text.
struct PortalAnswer {
  static constexpr std::uint32_t kGranted = 0;
  static constexpr std::uint32_t kDismissed = 1;
  static constexpr std::uint32_t kOther = 2;

  std::uint32_t response = kOther;
  GVariantPtr results;  // a{sv}; an empty dictionary when the answer carried none
  std::string error;

  bool granted() const { return response == kGranted; }
  // The member `key` of the results, or null.
  GVariant* result(const char* key) const;
  // CreateSession's session_handle, a string or (as some portals send it) an object path; empty when missing.
  std::string session_handle() const;
};

// The options dictionary of a request: handle_token, and session_handle_token when given; `more` adds members.
// A floating reference, for g_variant_new's "@a{sv}".
GVariant* request_options(const std::string& handle_token, const std::string& session_token = {},
                          const std::function<void(GVariantBuilder&)>& more = {});

class PortalBus {
 public:
  using SignalHandler = std::function<void(GVariant* parameters)>;

  // A connection to `address` (the session bus when empty), registered as `app_id` with the host registry where
  // the portal has one. Fails only when the bus cannot be reached.
  static Result<std::shared_ptr<PortalBus>> connect(std::string_view app_id, const std::string& address = {});

  PortalBus(const PortalBus&) = delete;
  PortalBus& operator=(const PortalBus&) = delete;
  ~PortalBus();

  // The version property of a portal interface, or nothing when this portal does not offer the interface. Any
  // thread.
  std::optional<std::uint32_t> version(const char* interface);

  // Queues `task` on the portal thread, behind the tasks queued before it. Any thread.
  void run(std::function<void()> task);

  // Portal thread from here on.

  // A fresh token for handle_token / session_handle_token.
  std::string next_token();
  // The object paths the portal gives a request or a session made with `token`.
  std::string request_path(const std::string& token) const;
  std::string session_path(const std::string& token) const;

  // Calls `method`, whose options dictionary in `args` (floating or owned, taken) carries handle_token = `token`,
  // and hands its Response to `answered`, once.
  void request(const char* interface, const char* method, GVariant* args, const std::string& token,
               std::function<void(PortalAnswer)> answered);
  // A method without a Request: `answered` gets the reply or the error text.
  void call(const char* interface, const char* method, GVariant* args,
            std::function<void(Result<GVariantPtr>)> answered);
  // Like call(), for a method that answers with a file descriptor (an owned descriptor, or the error).
  void call_for_descriptor(const char* interface, const char* method, GVariant* args,
                           std::function<void(Result<int>)> answered);
  // Signals of `interface` from the portal's object at `path`; the handler runs on the portal thread.
  unsigned subscribe(const char* interface, const char* signal, SignalHandler handler,
                     const char* path = kPortalObjectPath);
  void unsubscribe(unsigned subscription);
  // Closes a session of the portal; nothing is waited for.
  void close_session(const std::string& session_path);

 private:
  PortalBus(GDBusConnection* connection, std::string sender_part);
  void register_app_id(std::string_view app_id);

  GDBusConnection* connection_;
  std::string sender_part_;  // the unique name without ':' and with '.' as '_', as the portal names its objects
  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
  std::uint64_t tokens_ = 0;
};

// The program's one connection to the session's portal, registered as the program's application id; made on the
// first call. Any thread.
Result<std::shared_ptr<PortalBus>> session_portal_bus();

}  // namespace murmelo::platform
