#include "shell/capsule_visibility.h"

namespace murmelo::shell {

void show_and_focus(platform::CapsuleWindow& window) {
  window.show();
  (void)window.set_focus();
}

void toggle_capsule(platform::CapsuleWindow& window) {
  if (window.is_visible().value_or(false)) {
    window.hide();
  } else {
    show_and_focus(window);
  }
}

void add_visibility_commands(CommandTable& table, platform::CapsuleWindow& window) {
  table.add("toggle_window", {}, [&window](const CommandArgs&) -> CommandResult {
    toggle_capsule(window);
    return nlohmann::json(nullptr);
  });
}

}  // namespace murmelo::shell
