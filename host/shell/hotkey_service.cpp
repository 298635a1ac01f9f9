#include "shell/hotkey_service.h"

#include "base/log.h"
#include "core/trace_steps.h"
#include "platform/desktop_permissions.h"
#include "services/settings_access.h"

namespace murmelo::shell {

HotkeyService::HotkeyService(ShellContext context)
    : context_(std::move(context)),
      dictation_(context_.post_to_ui_after,
                 [this](const Hotkey& hotkey, HotkeyTransition transition) { on_transition(hotkey, transition); }) {}

void HotkeyService::attach(platform::GlobalHotkeys* hotkeys, std::string missing_reason) {
  hotkeys_ = hotkeys;
  if (hotkeys_ != nullptr) {
    hotkeys_->report_binding_to([this](const platform::ShortcutBinding& binding) { on_binding(binding); });
  }
  if (!missing_reason.empty()) missing_reason_ = std::move(missing_reason);
}

Status HotkeyService::register_hotkey(const Hotkey& hotkey, platform::HotkeyRole role) {
  if (hotkeys_ == nullptr) return fail(missing_reason_);
  return hotkeys_->register_hotkey(hotkey, role);
}

void HotkeyService::register_main_at_startup() {
  const std::string text = services::stored_hotkey(context_.store().get());
  const auto hotkey = parse_hotkey_text(text);
  if (!hotkey) return;
  main_hotkey_ = hotkey;
  auto registered = register_hotkey(*hotkey, platform::HotkeyRole::kDictation);
  if (registered) return;
  log_line("[hotkey]", "НЕ удалось зарегистрировать " + text + ": " + registered.error());
  context_.emit("hotkey-register-failed", text);
}

void HotkeyService::register_learn_at_startup() {
  auto store = context_.store();
  const std::string text =
      (store ? store->get_text("learnHotkey") : std::nullopt).value_or(std::string(kDefaultLearnHotkeyText));
  const auto hotkey = parse_hotkey_text(text);
  if (!hotkey) return;
  (void)register_hotkey(*hotkey, platform::HotkeyRole::kLearnCorrection);
  context_.slots->learn_hotkey = *hotkey;
}

CommandResult HotkeyService::update_hotkey(const std::string& text) {
  platform::ask_desktop_permissions_again();
  if (hotkeys_ != nullptr) {
    auto released = hotkeys_->unregister_all();
    if (!released) return fail(released.error());
  }
  const auto hotkey = parse_hotkey_text(text);
  if (!hotkey) return fail(kInvalidHotkeyError + text);
  auto registered = register_hotkey(*hotkey, platform::HotkeyRole::kDictation);
  if (!registered) return fail(registered.error());
  main_hotkey_ = hotkey;
  if (const auto& learn = context_.slots->learn_hotkey) {
    (void)register_hotkey(*learn, platform::HotkeyRole::kLearnCorrection);
  }
  auto store = context_.store();
  if (!store) return fail(services::kNoSettingsFolderError);
  auto saved = store->set_text("hotkey", text);
  if (!saved) return fail(saved.error());
  return nlohmann::json(nullptr);
}

void HotkeyService::on_transition(const Hotkey& hotkey, HotkeyTransition transition) const {
  const bool pressed = transition == HotkeyTransition::kPressed;
  if (context_.slots->learn_hotkey == hotkey) {
    if (pressed) context_.emit("learn-correction", nullptr);
    return;
  }
  trace_step(pressed ? "hotkey pressed" : "hotkey released");
  context_.emit(pressed ? "hotkey-pressed" : "hotkey-released", canonical_hotkey_text(hotkey));
}

void HotkeyService::dictate(DictateRequest request) {
  // A release ends the hold its press began, even when the hotkey was changed in between.
  const bool holding = dictated_ && dictation_.held(*dictated_);
  if (request == DictateRequest::kRelease || (request == DictateRequest::kToggle && holding)) {
    if (holding) dictation_.released(*dictated_);
    return;
  }
  if (!holding) dictated_ = main_hotkey_.value_or(*parse_hotkey_text(kDefaultMainHotkeyText));
  dictation_.pressed(*dictated_);
}

void HotkeyService::on_binding(const platform::ShortcutBinding& binding) const {
  using Outcome = platform::ShortcutBinding::Outcome;
  std::string outcome = "bound";
  switch (binding.outcome) {
    case Outcome::kBound:
      log_line("[hotkey]", "the desktop bound dictation to " +
                               (binding.dictation_trigger.empty() ? std::string("no key") : binding.dictation_trigger) +
                               " and learning to " +
                               (binding.learn_correction_trigger.empty() ? std::string("no key")
                                                                         : binding.learn_correction_trigger));
      break;
    case Outcome::kDismissed:
      outcome = "dismissed";
      log_line("[hotkey]", "the desktop's shortcut dialog was closed without binding: no global hotkey until the "
                           "hotkey is applied again in the settings");
      break;
    case Outcome::kFailed:
      outcome = "failed";
      log_line("[hotkey]", "the desktop refused the global shortcuts: " + binding.error);
      break;
  }
  context_.emit("shortcuts-bound", {{"dictation", binding.dictation_trigger},
                                    {"learnCorrection", binding.learn_correction_trigger},
                                    {"outcome", outcome}});
}

void HotkeyService::add_commands(CommandTable& table) {
  table.add("update_hotkey", {{"hotkey", ArgType::kText}},
            [this](const CommandArgs& args) { return update_hotkey(args.text("hotkey")); });
  // The page's texts for a desktop that shows the shortcuts in a dialog of its own; the others ignore them.
  table.add("describe_shortcuts", {{"dictation", ArgType::kText}, {"learnCorrection", ArgType::kText}},
            [this](const CommandArgs& args) -> CommandResult {
              if (hotkeys_ != nullptr) hotkeys_->describe({args.text("dictation"), args.text("learnCorrection")});
              return nlohmann::json(nullptr);
            });
}

}  // namespace murmelo::shell
