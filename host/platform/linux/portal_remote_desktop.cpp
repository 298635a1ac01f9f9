#include "platform/linux/portal_remote_desktop.h"

#include <gio/gio.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <utility>

#include "base/atomic_file.h"
#include "base/log.h"
#include "core/base64.h"
#include "core/whole_file.h"
#include "platform/app_paths.h"
#include "platform/credential_vault.h"

namespace murmelo::platform {
namespace {

using namespace std::chrono_literals;

constexpr char kSessionInterface[] = "org.freedesktop.portal.Session";
constexpr char kTextType[] = "text/plain;charset=utf-8";
constexpr std::uint32_t kKeyboard = 1;
// Kept until the user revokes it in the desktop's settings.
constexpr std::uint32_t kPersistUntilRevoked = 2;
// The user may take a while with the desktop's dialog.
constexpr auto kOpenLimit = 120s;
constexpr auto kCallLimit = 2s;
// As long as an X11 clipboard owner is given to answer.
constexpr auto kReadLimit = 1s;

std::string refusal_text(const char* step, const PortalAnswer& answer) {
  if (!answer.error.empty()) return std::string(step) + ": " + answer.error;
  return std::string(step) + ": the desktop answered " + std::to_string(answer.response);
}

// Writes all of `text` to `fd` and closes it; false when the reader went away.
bool write_all_and_close(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  close(fd);
  return written == text.size();
}

// Reads `fd` to its end within the limit, and closes it.
Result<std::string> read_all_and_close(int fd) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + kReadLimit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) == 0) {
      close(fd);
      return fail("the clipboard's owner did not answer in time");
    }
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

// Runs `start` on the portal thread and waits for what it hands to its callback.
template <class T>
Result<T> wait_for(PortalBus& bus, std::chrono::milliseconds limit,
                   std::function<void(std::function<void(Result<T>)>)> start) {
  auto promise = std::make_shared<std::promise<Result<T>>>();
  auto future = promise->get_future();
  bus.run([start = std::move(start), promise] {
    start([promise](Result<T> result) { promise->set_value(std::move(result)); });
  });
  if (future.wait_for(limit) != std::future_status::ready) return fail("the desktop portal did not answer in time");
  return future.get();
}

Status as_status(const Result<GVariantPtr>& reply) {
  if (!reply) return fail(reply.error());
  return done();
}

}  // namespace

// Everything here but `declined` belongs to the portal thread. The bus outlives every task of its thread.
struct RemoteDesktopPortal::Conversation : std::enable_shared_from_this<Conversation> {
  PortalBus* bus = nullptr;
  RestoreTokenStore tokens;
  std::string session;
  unsigned closed_subscription = 0;
  unsigned transfer_subscription = 0;
  std::string offered;
  std::atomic<bool> declined{false};

  void listen() {
    auto self = weak_from_this();
    transfer_subscription = bus->subscribe(kClipboardInterface, "SelectionTransfer", [self](GVariant* parameters) {
      if (auto conversation = self.lock()) conversation->on_transfer(parameters);
    });
  }

  void stop() {
    bus->unsubscribe(transfer_subscription);
    end_session();
  }

  void end_session() {
    if (closed_subscription != 0) bus->unsubscribe(closed_subscription);
    closed_subscription = 0;
    if (!session.empty()) bus->close_session(session);
    session.clear();
  }

  void open(std::function<void(Status)> opened) {
    if (!session.empty()) return opened(done());
    if (declined) return opened(fail("the desktop's remote control was declined"));
    const std::string token = bus->next_token();
    const std::string session_token = bus->next_token();
    auto self = shared_from_this();
    bus->request(kRemoteDesktopInterface, "CreateSession",
                 g_variant_new("(@a{sv})", request_options(token, session_token)), token,
                 [self, opened](PortalAnswer answer) {
                   const std::string handle = answer.granted() ? answer.session_handle() : std::string();
                   if (handle.empty()) return opened(fail(refusal_text("CreateSession", answer)));
                   self->select_devices(handle, opened);
                 });
  }

  void select_devices(const std::string& handle, const std::function<void(Status)>& opened) {
    const std::string restore = tokens.load ? tokens.load() : "";
    const std::string token = bus->next_token();
    GVariant* options = request_options(token, {}, [&restore](GVariantBuilder& more) {
      g_variant_builder_add(&more, "{sv}", "types", g_variant_new_uint32(kKeyboard));
      g_variant_builder_add(&more, "{sv}", "persist_mode", g_variant_new_uint32(kPersistUntilRevoked));
      if (!restore.empty()) g_variant_builder_add(&more, "{sv}", "restore_token", g_variant_new_string(restore.c_str()));
    });
    auto self = shared_from_this();
    bus->request(kRemoteDesktopInterface, "SelectDevices", g_variant_new("(o@a{sv})", handle.c_str(), options), token,
                 [self, handle, restore, opened](PortalAnswer answer) {
                   if (!answer.granted()) {
                     self->bus->close_session(handle);
                     return opened(fail(refusal_text("SelectDevices", answer)));
                   }
                   // The clipboard must be asked for before the session starts.
                   self->bus->call(kClipboardInterface, "RequestClipboard",
                                   g_variant_new("(o@a{sv})", handle.c_str(), g_variant_new("a{sv}", nullptr)),
                                   [self, handle, restore, opened](Result<GVariantPtr> requested) {
                                     if (!requested) {
                                       self->bus->close_session(handle);
                                       return opened(fail("RequestClipboard: " + requested.error()));
                                     }
                                     self->start(handle, restore, opened);
                                   });
                 });
  }

  void start(const std::string& handle, const std::string& restore, const std::function<void(Status)>& opened) {
    const std::string token = bus->next_token();
    auto self = shared_from_this();
    bus->request(kRemoteDesktopInterface, "Start", g_variant_new("(os@a{sv})", handle.c_str(), "", request_options(token)),
                 token, [self, handle, restore, opened](PortalAnswer answer) {
                   if (!answer.granted()) return opened(self->not_started(handle, restore, answer));
                   const gchar* new_token = "";
                   (void)g_variant_lookup(answer.results.get(), "restore_token", "&s", &new_token);
                   // A restore token works once: the one the desktop hands back is the one for the next start.
                   if (self->tokens.save) self->tokens.save(new_token);
                   guint32 devices = 0;
                   gboolean clipboard = FALSE;
                   (void)g_variant_lookup(answer.results.get(), "devices", "u", &devices);
                   (void)g_variant_lookup(answer.results.get(), "clipboard_enabled", "b", &clipboard);
                   if ((devices & kKeyboard) == 0 || !clipboard) {
                     self->bus->close_session(handle);
                     log_line("[paste]", "the desktop granted remote control without the keyboard or the "
                                         "clipboard: dictations stay on the clipboard");
                     return opened(fail("the desktop granted no keyboard or no clipboard"));
                   }
                   self->began(handle);
                   opened(done());
                 });
  }

  Status not_started(const std::string& handle, const std::string& restore, const PortalAnswer& answer) {
    bus->close_session(handle);
    if (!restore.empty() && tokens.save) tokens.save("");
    if (answer.response == PortalAnswer::kDismissed) {
      declined = true;
      log_line("[paste]", "remote control was declined in the desktop's dialog: dictations stay on the clipboard "
                          "until a setting changes or the program restarts");
      return fail("the desktop's remote control was declined");
    }
    if (!restore.empty()) {
      log_line("[paste]", "the desktop no longer accepts the remembered permission (" +
                              refusal_text("Start", answer) + "): it asks again at the next paste");
    } else {
      log_line("[paste]", "the desktop refused remote control: " + refusal_text("Start", answer));
    }
    return fail(refusal_text("Start", answer));
  }

  void began(const std::string& handle) {
    session = handle;
    auto self = weak_from_this();
    // The user may end it from the desktop's indicator: the next paste opens a new one.
    closed_subscription = bus->subscribe(
        kSessionInterface, "Closed",
        [self](GVariant*) {
          if (auto conversation = self.lock()) {
            conversation->bus->unsubscribe(conversation->closed_subscription);
            conversation->closed_subscription = 0;
            conversation->session.clear();
          }
        },
        handle.c_str());
  }

  // SelectionTransfer: (o session, s mime_type, u serial): someone pastes what the session offers.
  void on_transfer(GVariant* parameters) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osu)"))) return;
    const gchar* from = nullptr;
    guint32 serial = 0;
    g_variant_get(parameters, "(&o&su)", &from, nullptr, &serial);
    if (session.empty() || session != from) return;
    auto self = shared_from_this();
    bus->call_for_descriptor(kClipboardInterface, "SelectionWrite", g_variant_new("(ou)", session.c_str(), serial),
                             [self, serial](Result<int> fd) {
                               const bool written = fd && write_all_and_close(fd.value(), self->offered);
                               self->bus->call(kClipboardInterface, "SelectionWriteDone",
                                               g_variant_new("(oub)", self->session.c_str(), serial, written),
                                               [](Result<GVariantPtr>) {});
                             });
  }
};

RemoteDesktopPortal::RemoteDesktopPortal(std::shared_ptr<PortalBus> bus, RestoreTokenStore tokens)
    : bus_(std::move(bus)), conversation_(std::make_shared<Conversation>()) {
  conversation_->bus = bus_.get();
  conversation_->tokens = std::move(tokens);
  bus_->run([conversation = conversation_] { conversation->listen(); });
}

RemoteDesktopPortal::~RemoteDesktopPortal() {
  bus_->run([conversation = conversation_] { conversation->stop(); });
}

Status RemoteDesktopPortal::open() {
  std::lock_guard lock(opening_);
  return wait_for<Done>(*bus_, kOpenLimit, [conversation = conversation_](auto opened) {
    conversation->open([opened](Status status) { opened(std::move(status)); });
  });
}

void RemoteDesktopPortal::ask_again() { conversation_->declined = false; }

Status RemoteDesktopPortal::press_key(std::uint32_t keysym, bool down) {
  if (auto opened = open(); !opened) return opened;
  return wait_for<Done>(*bus_, kCallLimit, [conversation = conversation_, keysym, down](auto sent) {
    conversation->bus->call(
        kRemoteDesktopInterface, "NotifyKeyboardKeysym",
        g_variant_new("(o@a{sv}iu)", conversation->session.c_str(), g_variant_new("a{sv}", nullptr),
                      static_cast<gint32>(keysym), down ? 1U : 0U),
        [sent](Result<GVariantPtr> reply) { sent(as_status(reply)); });
  });
}

Status RemoteDesktopPortal::offer_text(const std::string& text) {
  if (auto opened = open(); !opened) return opened;
  return wait_for<Done>(*bus_, kCallLimit, [conversation = conversation_, text](auto offered) {
    conversation->offered = text;
    GVariantBuilder types;
    g_variant_builder_init(&types, G_VARIANT_TYPE_STRING_ARRAY);
    g_variant_builder_add(&types, "s", kTextType);
    g_variant_builder_add(&types, "s", "text/plain");
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "mime_types", g_variant_builder_end(&types));
    conversation->bus->call(kClipboardInterface, "SetSelection",
                            g_variant_new("(o@a{sv})", conversation->session.c_str(), g_variant_builder_end(&options)),
                            [offered](Result<GVariantPtr> reply) { offered(as_status(reply)); });
  });
}

Result<std::string> RemoteDesktopPortal::clipboard_text() {
  if (auto opened = open(); !opened) return fail(opened.error());
  auto fd = wait_for<int>(*bus_, kCallLimit, [conversation = conversation_](auto answered) {
    conversation->bus->call_for_descriptor(kClipboardInterface, "SelectionRead",
                                           g_variant_new("(os)", conversation->session.c_str(), kTextType),
                                           [answered](Result<int> read_end) { answered(std::move(read_end)); });
  });
  if (!fd) return fail(fd.error());
  // Read here, not on the portal thread: when the session owns the clipboard, that thread serves the data.
  return read_all_and_close(fd.value());
}

namespace {

class PortalClipboard final : public Clipboard {
 public:
  explicit PortalClipboard(std::shared_ptr<RemoteDesktopPortal> portal) : portal_(std::move(portal)) {}
  Status set_text(const std::string& text) override { return portal_->offer_text(text); }
  Result<std::string> text() override { return portal_->clipboard_text(); }

 private:
  std::shared_ptr<RemoteDesktopPortal> portal_;
};

class PortalKeyboard final : public Keyboard {
 public:
  explicit PortalKeyboard(std::shared_ptr<RemoteDesktopPortal> portal) : portal_(std::move(portal)) {}

  Result<Key> key_for(ChordKey key) override {
    if (auto opened = portal_->open(); !opened) return fail("RemoteDesktop portal: " + opened.error());
    switch (key) {
      case ChordKey::kControl: return Key{0xffe3};  // Control_L
      case ChordKey::kShift: return Key{0xffe1};    // Shift_L
      case ChordKey::kInsert: return Key{0xff63};
      case ChordKey::kV: break;
    }
    return Key{0x0076};
  }
  std::vector<Key> held_modifiers() override { return {}; }
  Status press(Key key) override { return portal_->press_key(key, true); }
  Status release(Key key) override { return portal_->press_key(key, false); }

 private:
  std::shared_ptr<RemoteDesktopPortal> portal_;
};

}  // namespace

RestoreTokenStore vault_restore_token_store() {
  struct Vault {
    std::mutex mutex;
    std::unique_ptr<CredentialVault> vault = make_user_credential_vault();
    std::optional<std::filesystem::path> file;
  };
  auto shared = std::make_shared<Vault>();
  if (auto folder = data_folder()) shared->file = *folder / "remote-desktop-permission";
  return {[shared]() -> std::string {
            std::lock_guard lock(shared->mutex);
            if (!shared->file) return {};
            auto sealed = read_whole_file(*shared->file);
            if (!sealed) return {};
            auto bytes = base64_decode(sealed.value());
            if (!bytes) return {};
            return shared->vault->open(*bytes).value_or("");
          },
          [shared](const std::string& token) {
            std::lock_guard lock(shared->mutex);
            if (!shared->file) return;
            std::error_code ignored;
            if (token.empty()) {
              std::filesystem::remove(*shared->file, ignored);
              return;
            }
            auto sealed = shared->vault->seal(token);
            if (!sealed) {
              log_line("[paste]", "the desktop's permission is not remembered: " + sealed.error());
              return;
            }
            std::filesystem::create_directories(shared->file->parent_path(), ignored);
            if (auto saved = replace_file_atomically(*shared->file, base64_encode(sealed.value())); !saved) {
              log_line("[paste]", "the desktop's permission is not remembered: " + saved.error());
            }
          }};
}

namespace {

// Made by the first paste route that asks for it; in an X11 session never.
std::atomic<bool> session_made{false};

}  // namespace

Result<std::shared_ptr<RemoteDesktopPortal>> session_remote_desktop() {
  static const Result<std::shared_ptr<RemoteDesktopPortal>> portal = []() -> Result<std::shared_ptr<RemoteDesktopPortal>> {
    auto bus = session_portal_bus();
    if (!bus) return fail(bus.error());
    if (!bus.value()->version(kRemoteDesktopInterface)) return fail("the desktop portal offers no remote control");
    if (!bus.value()->version(kClipboardInterface)) return fail("the desktop portal offers no clipboard");
    return std::make_shared<RemoteDesktopPortal>(bus.value(), vault_restore_token_store());
  }();
  session_made = true;
  return portal;
}

void ask_session_remote_desktop_again() {
  if (!session_made) return;
  if (auto portal = session_remote_desktop()) portal.value()->ask_again();
}

Result<std::unique_ptr<Keyboard>> open_remote_desktop_keys() {
  auto portal = session_remote_desktop();
  if (!portal) return fail(portal.error());
  return portal_key_injector(portal.value());
}

Result<std::unique_ptr<Clipboard>> open_portal_clipboard() {
  auto portal = session_remote_desktop();
  if (!portal) return fail(portal.error());
  return portal_clipboard(portal.value());
}

std::unique_ptr<Clipboard> portal_clipboard(std::shared_ptr<RemoteDesktopPortal> portal) {
  return std::make_unique<PortalClipboard>(std::move(portal));
}

std::unique_ptr<Keyboard> portal_key_injector(std::shared_ptr<RemoteDesktopPortal> portal) {
  return std::make_unique<PortalKeyboard>(std::move(portal));
}

}  // namespace murmelo::platform
