// get_setting, save_setting and get_hotkey: the page's only way to the settings file.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "core/command_table.h"
#include "core/settings_store.h"

namespace murmelo::services {

// Yields the store, or nothing when it cannot be opened; asked on every call so that a late folder still works.
using StoreSource = std::function<std::shared_ptr<SettingsStore>()>;

// save_setting of one of the user's own preferences (the settings panel's keys, not the session or the lists the
// page keeps) is also the user's word that the desktop may ask again for a permission declined before.
void add_settings_commands(CommandTable& table, StoreSource store);
bool is_user_preference(std::string_view key);

// The hotkey text under `hotkey`, else the default: what start-up registers and get_hotkey answers.
std::string stored_hotkey(const SettingsStore* store);

}  // namespace murmelo::services
