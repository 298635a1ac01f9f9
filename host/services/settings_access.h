// The user's settings store, opened once from the per-user folder with the user's credential vault.
#pragma once

#include <memory>

#include "core/settings_store.h"

namespace murmelo::services {

inline constexpr char kNoSettingsFolderError[] = "settings.json: the per-user application-data folder is unknown";

// The store of this user's settings.json, or nothing when its folder cannot be determined.
std::shared_ptr<SettingsStore> user_settings_store();

}  // namespace murmelo::services
