// A settings store in a temp folder, opened the way the program opens it, for tests of the host's own readers and
// writers of settings.json.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "core/settings_store.h"
#include "platform/credential_vault.h"
#include "services/settings_commands.h"
#include "shared/temp_dir.h"

namespace murmelo::testing {

class SettingsFixture {
 public:
  explicit SettingsFixture(const std::string& content = "") {
    if (!content.empty()) write_file(dir_ / "settings.json", content);
    store_ = std::make_shared<SettingsStore>(dir_ / "settings.json",
                                             SettingsStoreDeps{vault_.get(), replace_file_atomically});
  }
  services::StoreSource source() const {
    return [store = store_] { return store; };
  }
  nlohmann::json on_disk() const {
    const std::string text = read_file(dir_ / "settings.json");
    return text.empty() ? nlohmann::json(nullptr) : nlohmann::json::parse(text);
  }

 private:
  TempDir dir_;
  std::unique_ptr<CredentialVault> vault_ = platform::make_key_file_vault(dir_ / "key");
  std::shared_ptr<SettingsStore> store_;
};

}  // namespace murmelo::testing
