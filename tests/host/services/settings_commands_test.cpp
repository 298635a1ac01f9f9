/*
 * Calls the settings commands through a CommandTable, with a real store on a file in a temporary
 * folder. The commands are registered before any store exists and ask for it through a function
 * that reads store_ on each call. A test can therefore install a store with use_file(), replace
 * it, or take it away, without registering again.
 */
#include "services/settings_commands.h"

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "platform/credential_vault.h"
#include "services/settings_access.h"
#include "shared/temp_dir.h"

namespace murmelo::services {
namespace {

using testing::TempDir;
using testing::read_file;
using testing::write_file;

class SettingsCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    add_settings_commands(table_, [this] { return store_; });
  }
  void use_file(const std::string& content) {
    write_file(dir_ / "settings.json", content);
    // The store gets a bare pointer to the vault, so vault_ is declared before store_ and is
    // destroyed after it.
    store_ = std::make_shared<SettingsStore>(dir_ / "settings.json",
                                             SettingsStoreDeps{vault_.get(), replace_file_atomically});
  }
  nlohmann::json call(const char* name, nlohmann::json args = nlohmann::json::object()) {
    auto result = table_.invoke(name, args);
    EXPECT_TRUE(result) << result.error();
    return result ? result.value() : nlohmann::json("<failed>");
  }

  TempDir dir_;
  std::unique_ptr<CredentialVault> vault_ = platform::make_key_file_vault(dir_ / "key");
  std::shared_ptr<SettingsStore> store_;
  CommandTable table_;
};

TEST_F(SettingsCommandsTest, GetSettingAnswersTextsOnly) {
  use_file(R"({"capsuleAnchorX": 960, "theme": "light", "translate": ""})");
  EXPECT_EQ(call("get_setting", {{"key", "theme"}}), "light");
  EXPECT_EQ(call("get_setting", {{"key", "translate"}}), "");
  // 960 is stored as a number, so the answer is null, the same as for a key that was never stored.
  EXPECT_EQ(call("get_setting", {{"key", "capsuleAnchorX"}}), nullptr);
  EXPECT_EQ(call("get_setting", {{"key", "never"}}), nullptr);
}

TEST_F(SettingsCommandsTest, SaveSettingIsOnDiskWhenItAnswers) {
  use_file("");
  EXPECT_EQ(call("save_setting", {{"key", "theme"}, {"value", "light"}}), nullptr);
  // Reads the file itself and not the store, which could answer from memory.
  EXPECT_EQ(nlohmann::json::parse(read_file(dir_ / "settings.json"))["theme"], "light");
}

TEST_F(SettingsCommandsTest, GetHotkeyFallsBackToTheDefault) {
  struct Case {
    const char* file;
    const char* hotkey;
  };
  // A number, a missing key and a file that is not JSON all lead to the default.
  for (const Case& c : {Case{R"({"hotkey": "Alt+F9"})", "Alt+F9"}, Case{R"({"hotkey": 5})", "Ctrl+Shift+Space"},
                        Case{"{}", "Ctrl+Shift+Space"}, Case{"not json", "Ctrl+Shift+Space"}}) {
    use_file(c.file);
    EXPECT_EQ(call("get_hotkey"), c.hotkey) << c.file;
  }
}

TEST_F(SettingsCommandsTest, NoStoreAnswersNullOrTheError) {
  store_ = nullptr;
  EXPECT_EQ(call("get_setting", {{"key", "theme"}}), nullptr);
  EXPECT_EQ(call("get_hotkey"), "Ctrl+Shift+Space");
  // Invoked directly because call() would count the expected error as a failure. Reading works
  // without a store, but saving must say that nothing was kept.
  auto saved = table_.invoke("save_setting", {{"key", "theme"}, {"value", "light"}});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), kNoSettingsFolderError);
}

}  // namespace
}  // namespace murmelo::services
