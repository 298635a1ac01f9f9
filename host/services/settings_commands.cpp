#include "services/settings_commands.h"

#include <algorithm>
#include <iterator>

#include "core/hotkey_text.h"
#include "platform/desktop_permissions.h"
#include "services/settings_access.h"

namespace murmelo::services {

std::string stored_hotkey(const SettingsStore* store) {
  const std::string fallback(kDefaultMainHotkeyText);
  if (store == nullptr) return fallback;
  return store->get_text("hotkey").value_or(fallback);
}

bool is_user_preference(std::string_view key) {
  static constexpr std::string_view kPreferences[] = {"accentRgb", "aiMode",     "customPrompt",  "forceTechContext",
                                                      "language",  "theme",      "translate",     "translateLang",
                                                      "uiLang"};
  return std::find(std::begin(kPreferences), std::end(kPreferences), key) != std::end(kPreferences);
}

void add_settings_commands(CommandTable& table, StoreSource store) {
  table.add("get_setting", {{"key", ArgType::kText}}, [store](const CommandArgs& args) -> CommandResult {
    auto opened = store();
    if (!opened) return nlohmann::json(nullptr);
    auto value = opened->get_text(args.text("key"));
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
  });

  table.add("save_setting", {{"key", ArgType::kText}, {"value", ArgType::kText}},
            [store](const CommandArgs& args) -> CommandResult {
              auto opened = store();
              if (!opened) return fail(kNoSettingsFolderError);
              auto saved = opened->set_text(args.text("key"), args.text("value"));
              if (!saved) return fail(saved.error());
              if (is_user_preference(args.text("key"))) platform::ask_desktop_permissions_again();
              return nlohmann::json(nullptr);
            });

  table.add("get_hotkey", {}, [store](const CommandArgs&) -> CommandResult {
    return nlohmann::json(stored_hotkey(store().get()));
  });
}

}  // namespace murmelo::services
