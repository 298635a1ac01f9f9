/*
 * Checks where the program keeps its settings and finds its resources on Windows. The settings
 * test redirects APPDATA to a temporary folder and then saves and reads through the command table,
 * so the path from command to file is covered; the resource test looks at the folder of the
 * running test program.
 */
#include "platform/app_paths.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "core/command_table.h"
#include "platform/resource_folder.h"
#include "services/settings_access.h"
#include "services/settings_commands.h"
#include "shared/temp_dir.h"

namespace murmelo::platform {
namespace {

using testing::TempDir;
using testing::read_file;

// Points %APPDATA% at a folder of the test for its duration.
class AppDataFolder {
 public:
  explicit AppDataFolder(const std::filesystem::path& folder) {
    SetEnvironmentVariableW(L"APPDATA", folder.wstring().c_str());
  }
  ~AppDataFolder() { SetEnvironmentVariableW(L"APPDATA", nullptr); }
};

TEST(AppPaths, SettingsGoToTheIdentifiersFolderUnderAppData) {
  TempDir dir;
  // The redirection has to be in place before the commands run, and it ends before the folder is
  // removed.
  AppDataFolder app_data(dir.path());
  EXPECT_EQ(settings_folder(), dir / "com.tolvar.voice");

  CommandTable table;
  services::add_settings_commands(table, services::user_settings_store);
  auto saved = table.invoke("save_setting", {{"key", "theme"}, {"value", "light"}});
  ASSERT_TRUE(saved) << saved.error();
  // Read straight from the disk, so a value held only in memory would not pass.
  const std::string bytes = read_file(dir / "com.tolvar.voice" / "settings.json");
  EXPECT_EQ(nlohmann::json::parse(bytes).at("theme"), "light");
  auto read_back = table.invoke("get_setting", {{"key", "theme"}});
  ASSERT_TRUE(read_back) << read_back.error();
  EXPECT_EQ(read_back.value(), "light");
}

TEST(AppPaths, TheProgramsOwnFolderHoldsItsResources) {
  const auto folder = executable_folder();
  ASSERT_TRUE(folder);
  EXPECT_TRUE(std::filesystem::exists(*folder / "murmelo_host_tests.exe"));
  const auto resources = resource_folder();
  ASSERT_TRUE(resources);
  // Resources may lie beside the program or in a subfolder; both layouts count.
  EXPECT_TRUE(*resources == *folder || *resources == *folder / "resources") << resources->string();
}

}  // namespace
}  // namespace murmelo::platform
