#include "services/settings_access.h"

#include "base/atomic_file.h"
#include "platform/app_paths.h"
#include "platform/credential_vault.h"

namespace murmelo::services {

std::shared_ptr<SettingsStore> user_settings_store() {
  static const auto vault = platform::make_user_credential_vault();
  const auto folder = platform::settings_folder();
  if (!folder) return nullptr;
  return SettingsStore::open(*folder / "settings.json", {vault.get(), replace_file_atomically});
}

}  // namespace murmelo::services
