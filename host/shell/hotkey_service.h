// The main and the learn hotkey: registration at start-up, the update_hotkey command, `murmelo --dictate` launches
// held like the main hotkey, and the shortcut handler that turns presses and releases into page events.
#pragma once

#include <string>

#include "core/command_table.h"
#include "core/dictate_request.h"
#include "core/reported_holds.h"
#include "platform/global_hotkeys.h"
#include "shell/shell_context.h"

namespace murmelo::shell {

inline constexpr char kInvalidHotkeyError[] = "Неверный формат хоткея: ";

class HotkeyService {
 public:
  explicit HotkeyService(ShellContext context);

  // Set once the facility exists; without one every registration fails with its reason.
  void attach(platform::GlobalHotkeys* hotkeys, std::string missing_reason = {});

  // Start-up steps: the main hotkey (logged and reported as "hotkey-register-failed" when it cannot be had), then
  // the learn hotkey (silently), which goes into the learn-hotkey slot either way.
  void register_main_at_startup();
  void register_learn_at_startup();

  // Unregister both, parse, register the new one, restore the learn hotkey, store the text verbatim.
  CommandResult update_hotkey(const std::string& text);

  // Event-loop thread: the learn hotkey's press is "learn-correction"; any other hotkey's press and release are
  // "hotkey-pressed" / "hotkey-released" with its canonical text.
  void on_transition(const Hotkey& hotkey, HotkeyTransition transition) const;

  // Event-loop thread: a launch's `--dictate press|release|toggle`, held like a press and a release of the main
  // hotkey (the stored one, else the default), wherever the hotkeys come from.
  void dictate(DictateRequest request);

  // Event-loop thread: what a desktop that binds the shortcuts itself made of them is logged and goes to the page
  // as "shortcuts-bound" ({dictation, learnCorrection, outcome}).
  void on_binding(const platform::ShortcutBinding& binding) const;

  void add_commands(CommandTable& table);

 private:
  Status register_hotkey(const Hotkey& hotkey, platform::HotkeyRole role);

  ShellContext context_;
  platform::GlobalHotkeys* hotkeys_ = nullptr;
  std::string missing_reason_ = "global hotkeys are not available";
  std::optional<Hotkey> main_hotkey_;
  std::optional<Hotkey> dictated_;  // the hotkey the last `--dictate` press held
  ReportedHolds dictation_;
};

}  // namespace murmelo::shell
