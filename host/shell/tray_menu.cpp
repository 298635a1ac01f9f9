#include "shell/tray_menu.h"

#include "shell/capsule_visibility.h"
#include "shell/tray_icon.h"

namespace murmelo::shell {

void on_tray_menu_item(const ShellContext& context, std::string_view item_id, const QuitRequest& quit) {
  if (item_id == "show") {
    show_and_focus(context.window);
  } else if (item_id == "settings") {
    // The page opens its settings view first, so the window shows with it.
    context.emit("open-settings", nullptr);
    show_and_focus(context.window);
  } else if (item_id == "quit") {
    quit();
  }
}

void on_tray_left_click(const ShellContext& context) { toggle_capsule(context.window); }

platform::TraySpec tray_spec(const ShellContext& context, QuitRequest quit) {
  return platform::TraySpec{
      "Murmelo",
      tray_icon_png(),
      {{"show", "Show Murmelo"}, {"settings", "Settings"}, {"quit", "Quit"}},
      [context, quit](std::string_view id) { on_tray_menu_item(context, id, quit); },
      [context] { on_tray_left_click(context); },
  };
}

}  // namespace murmelo::shell
