#include "shell/hotkey_service.h"

#include "base/log.h"
#include "core/trace_steps.h"
#include "services/settings_access.h"

namespace murmelo::shell {

HotkeyService::HotkeyService(ShellContext context)
    : context_(std::move(context)),
      dictation_(context_.post_to_ui_after,
                 [this](const Hotkey& hotkey, HotkeyTransition transition) { on_transition(hotkey, transition); }) {}

void HotkeyService::attach(platform::GlobalHotkeys* hotkeys, std::string missing_reason) {
  hotkeys_ = hotkeys;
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

void HotkeyService::add_commands(CommandTable& table) {
  table.add("update_hotkey", {{"hotkey", ArgType::kText}},
            [this](const CommandArgs& args) { return update_hotkey(args.text("hotkey")); });
}

}  // namespace murmelo::shell
