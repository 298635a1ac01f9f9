#include "platform/linux/portal_global_shortcuts.h"

#include <gio/gio.h>

#include <map>
#include <utility>
#include <vector>

#include "core/reported_holds.h"
#include "core/shortcut_trigger.h"
#include "platform/ui_thread.h"

namespace murmelo::platform {
namespace {

struct Wanted {
  std::string id;
  Hotkey hotkey;
  std::string description;
};

const char* shortcut_id(HotkeyRole role) {
  return role == HotkeyRole::kLearnCorrection ? kLearnCorrectionShortcutId : kDictationShortcutId;
}

// The triggers of a(sa{sv}) by shortcut id; a shortcut without a trigger_description has none.
std::map<std::string, std::string> triggers_of(GVariant* shortcuts) {
  std::map<std::string, std::string> triggers;
  if (shortcuts == nullptr || !g_variant_is_of_type(shortcuts, G_VARIANT_TYPE("a(sa{sv})"))) return triggers;
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts);
  const gchar* id = nullptr;
  GVariant* properties = nullptr;
  while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
    GVariantPtr owned(properties);
    const gchar* trigger = nullptr;
    triggers[id] = g_variant_lookup(owned.get(), "trigger_description", "&s", &trigger) ? trigger : "";
  }
  return triggers;
}

ShortcutBinding binding_from(const std::map<std::string, std::string>& triggers) {
  ShortcutBinding binding;
  binding.outcome = ShortcutBinding::Outcome::kBound;
  if (auto found = triggers.find(kDictationShortcutId); found != triggers.end()) {
    binding.dictation_trigger = found->second;
  }
  if (auto found = triggers.find(kLearnCorrectionShortcutId); found != triggers.end()) {
    binding.learn_correction_trigger = found->second;
  }
  return binding;
}

ShortcutBinding refusal(const PortalAnswer& answer, const char* step) {
  ShortcutBinding binding;
  binding.outcome = answer.response == PortalAnswer::kDismissed ? ShortcutBinding::Outcome::kDismissed
                                                                : ShortcutBinding::Outcome::kFailed;
  binding.error = std::string(step) + ": " +
                  (answer.error.empty() ? "the desktop answered " + std::to_string(answer.response) : answer.error);
  return binding;
}

// The event-loop side: which hotkey each shortcut id stands for, and the hotkey each id the desktop says is down
// was pressed as.
class Keys {
 public:
  explicit Keys(HotkeyCallback callback) : holds_(post_to_ui_thread_after, std::move(callback)) {}

  void report_to(ShortcutBindingCallback bound) { bound_ = std::move(bound); }

  void bind(const std::vector<Wanted>& wanted) {
    hotkeys_.clear();
    for (const auto& shortcut : wanted) hotkeys_[shortcut.id] = shortcut.hotkey;
  }
  void activated(const std::string& id) {
    auto found = hotkeys_.find(id);
    if (found == hotkeys_.end()) return;
    // A release ends the hold its press began, even when the shortcuts were bound again in between.
    const auto held = down_.try_emplace(id, found->second).first;
    holds_.pressed(held->second);
  }
  void deactivated(const std::string& id) {
    auto held = down_.find(id);
    if (held == down_.end()) return;
    holds_.released(held->second);
    down_.erase(held);
  }
  void report(const ShortcutBinding& binding) const {
    if (bound_) bound_(binding);
  }

 private:
  ReportedHolds holds_;
  ShortcutBindingCallback bound_;
  std::map<std::string, Hotkey> hotkeys_;
  std::map<std::string, Hotkey> down_;
};

// The portal thread's side: the session and the requests that make it, and the desktop's signals. A newer bind
// makes the answers to an older one void. The bus outlives every task of its thread.
class Conversation : public std::enable_shared_from_this<Conversation> {
 public:
  Conversation(PortalBus* bus, std::weak_ptr<Keys> keys) : bus_(bus), keys_(std::move(keys)) {}

  void listen() {
    auto self = weak_from_this();
    subscriptions_.push_back(bus_->subscribe(kGlobalShortcutsInterface, "Activated", [self](GVariant* parameters) {
      if (auto conversation = self.lock()) conversation->on_key(parameters, true);
    }));
    subscriptions_.push_back(
        bus_->subscribe(kGlobalShortcutsInterface, "Deactivated", [self](GVariant* parameters) {
          if (auto conversation = self.lock()) conversation->on_key(parameters, false);
        }));
    subscriptions_.push_back(
        bus_->subscribe(kGlobalShortcutsInterface, "ShortcutsChanged", [self](GVariant* parameters) {
          if (auto conversation = self.lock()) conversation->on_changed(parameters);
        }));
  }

  void stop() {
    for (unsigned subscription : subscriptions_) bus_->unsubscribe(subscription);
    subscriptions_.clear();
    end_session();
  }

  void bind(std::vector<Wanted> wanted) {
    const std::uint64_t generation = ++generation_;
    end_session();
    if (wanted.empty()) return;
    const std::string token = bus_->next_token();
    const std::string session_token = bus_->next_token();
    auto self = shared_from_this();
    bus_->request(kGlobalShortcutsInterface, "CreateSession",
                  g_variant_new("(@a{sv})", request_options(token, session_token)), token,
                  [self, generation, wanted = std::move(wanted)](PortalAnswer answer) {
                    const std::string handle = answer.granted() ? answer.session_handle() : std::string();
                    const bool created = !handle.empty();
                    if (generation != self->generation_) {
                      if (created) self->bus_->close_session(handle);
                      return;
                    }
                    if (!created) {
                      self->report(refusal(answer, "CreateSession"));
                      return;
                    }
                    self->session_ = handle;
                    self->bind_shortcuts(generation, wanted);
                  });
  }

 private:
  void end_session() {
    if (!session_.empty()) bus_->close_session(session_);
    session_.clear();
  }

  void bind_shortcuts(std::uint64_t generation, const std::vector<Wanted>& wanted) {
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    for (const auto& shortcut : wanted) {
      GVariantBuilder properties;
      g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(shortcut.description.c_str()));
      g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                            g_variant_new_string(shortcut_trigger_text(shortcut.hotkey).c_str()));
      g_variant_builder_add(&shortcuts, "(s@a{sv})", shortcut.id.c_str(), g_variant_builder_end(&properties));
    }
    const std::string token = bus_->next_token();
    auto self = shared_from_this();
    bus_->request(kGlobalShortcutsInterface, "BindShortcuts",
                  g_variant_new("(o@a(sa{sv})s@a{sv})", session_.c_str(), g_variant_builder_end(&shortcuts), "",
                                request_options(token)),
                  token, [self, generation](PortalAnswer answer) {
                    if (generation != self->generation_) return;
                    if (!answer.granted()) {
                      self->report(refusal(answer, "BindShortcuts"));
                      return;
                    }
                    GVariantPtr bound(answer.result("shortcuts"));
                    if (bound) {
                      self->report(binding_from(triggers_of(bound.get())));
                    } else {
                      self->list_shortcuts(generation);
                    }
                  });
  }

  // A desktop that answers the binding without the shortcuts it made is asked for them.
  void list_shortcuts(std::uint64_t generation) {
    const std::string token = bus_->next_token();
    auto self = shared_from_this();
    bus_->request(kGlobalShortcutsInterface, "ListShortcuts",
                  g_variant_new("(o@a{sv})", session_.c_str(), request_options(token)), token,
                  [self, generation](PortalAnswer answer) {
                    if (generation != self->generation_) return;
                    if (!answer.granted()) {
                      self->report(refusal(answer, "ListShortcuts"));
                      return;
                    }
                    GVariantPtr listed(answer.result("shortcuts"));
                    self->report(binding_from(triggers_of(listed.get())));
                  });
  }

  bool is_our_session(const gchar* session) const { return !session_.empty() && session_ == session; }

  // Activated and Deactivated: (o session, s id, t timestamp, a{sv} options). The timestamp is not used: KDE
  // sends 0.
  void on_key(GVariant* parameters, bool down) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
    const gchar* session = nullptr;
    const gchar* id = nullptr;
    g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, nullptr, nullptr);
    if (!is_our_session(session)) return;
    post_to_ui_thread([keys = keys_, id = std::string(id), down] {
      auto alive = keys.lock();
      if (!alive) return;
      if (down) {
        alive->activated(id);
      } else {
        alive->deactivated(id);
      }
    });
  }

  // ShortcutsChanged: (o session, a(sa{sv}) shortcuts), after the user changed the triggers in the desktop.
  void on_changed(GVariant* parameters) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa(sa{sv}))"))) return;
    const gchar* session = nullptr;
    GVariant* shortcuts = nullptr;
    g_variant_get(parameters, "(&o@a(sa{sv}))", &session, &shortcuts);
    GVariantPtr owned(shortcuts);
    if (!is_our_session(session)) return;
    report(binding_from(triggers_of(owned.get())));
  }

  void report(ShortcutBinding binding) {
    post_to_ui_thread([keys = keys_, binding = std::move(binding)] {
      if (auto alive = keys.lock()) alive->report(binding);
    });
  }

  PortalBus* bus_;
  std::weak_ptr<Keys> keys_;
  std::vector<unsigned> subscriptions_;
  std::string session_;
  std::uint64_t generation_ = 0;
};

class PortalHotkeys final : public GlobalHotkeys {
 public:
  PortalHotkeys(std::shared_ptr<PortalBus> bus, HotkeyCallback callback)
      : bus_(std::move(bus)),
        keys_(std::make_shared<Keys>(std::move(callback))),
        conversation_(std::make_shared<Conversation>(bus_.get(), keys_)) {
    bus_->run([conversation = conversation_] { conversation->listen(); });
  }
  ~PortalHotkeys() override {
    bus_->run([conversation = conversation_] { conversation->stop(); });
  }
  PortalHotkeys(const PortalHotkeys&) = delete;
  PortalHotkeys& operator=(const PortalHotkeys&) = delete;

  // The desktop answers later, perhaps after a dialog: the outcome goes to the binding callback.
  Status register_hotkey(const Hotkey& hotkey, HotkeyRole role) override {
    std::erase_if(wanted_, [role](const auto& shortcut) { return shortcut.first == role; });
    wanted_.emplace_back(role, hotkey);
    bind_soon();
    return done();
  }

  Status unregister_all() override {
    wanted_.clear();
    bind_soon();
    return done();
  }

  void describe(const ShortcutDescriptions& descriptions) override {
    descriptions_ = descriptions;
    bind_soon();
  }

  void report_binding_to(ShortcutBindingCallback bound) override { keys_->report_to(std::move(bound)); }

 private:
  // The registrations of this turn of the loop go to the desktop as one binding: each binding is a new session,
  // and may be a dialog, for the user.
  void bind_soon() {
    if (bind_queued_) return;
    bind_queued_ = true;
    post_to_ui_thread([alive = std::weak_ptr<bool>(alive_), this] {
      if (alive.expired()) return;
      bind_queued_ = false;
      bind_now();
    });
  }

  void bind_now() {
    // The desktop shows the descriptions in its dialog; until the interface has given them nothing is bound.
    if (!descriptions_) return;
    std::vector<Wanted> wanted;
    for (const auto& [role, hotkey] : wanted_) {
      wanted.push_back({shortcut_id(role), hotkey,
                        role == HotkeyRole::kLearnCorrection ? descriptions_->learn_correction
                                                                   : descriptions_->dictation});
    }
    keys_->bind(wanted);
    bus_->run([conversation = conversation_, wanted = std::move(wanted)]() mutable {
      conversation->bind(std::move(wanted));
    });
  }

  std::shared_ptr<PortalBus> bus_;
  std::shared_ptr<Keys> keys_;
  std::shared_ptr<Conversation> conversation_;
  std::vector<std::pair<HotkeyRole, Hotkey>> wanted_;
  std::optional<ShortcutDescriptions> descriptions_;
  bool bind_queued_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<GlobalHotkeys> make_portal_global_shortcuts(std::shared_ptr<PortalBus> bus, HotkeyCallback callback) {
  return std::make_unique<PortalHotkeys>(std::move(bus), std::move(callback));
}

Result<std::unique_ptr<GlobalHotkeys>> create_portal_global_shortcuts(HotkeyCallback callback) {
  auto bus = session_portal_bus();
  if (!bus) return fail(bus.error());
  if (!bus.value()->version(kGlobalShortcutsInterface)) return fail("the desktop portal offers no global shortcuts");
  return make_portal_global_shortcuts(std::move(bus).value(), std::move(callback));
}

}  // namespace murmelo::platform
