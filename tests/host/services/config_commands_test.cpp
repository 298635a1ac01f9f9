#include "services/config_commands.h"

#include <gtest/gtest.h>

#include "shared/temp_dir.h"

namespace murmelo::services {
namespace {

using testing::TempDir;
using testing::write_file;

class ConfigCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    add_config_commands(
        table_, [this] { return ResourceRoots{dir_ / "bin", dir_ / "share"}; },
        [this](const std::string& url) -> Status {
          opened_.push_back(url);
          if (url.find("fail") != std::string::npos) return fail("no browser");
          return done();
        });
  }
  TempDir dir_;
  CommandTable table_;
  std::vector<std::string> opened_;
};

TEST_F(ConfigCommandsTest, OpenExternalHandsOnlyHttpsToTheDesktop) {
  EXPECT_TRUE(table_.invoke("open_external", {{"url", "https://murmelo.app/account"}}));
  auto refused = table_.invoke("open_external", {{"url", "http://murmelo.app"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "only https urls allowed");
  auto failed = table_.invoke("open_external", {{"url", "https://fail.example"}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "no browser");
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://murmelo.app/account", "https://fail.example"}));
}

TEST_F(ConfigCommandsTest, LoadDictionaryReadsTheResourceFolder) {
  write_file(dir_ / "share" / "it-terms-dictionary.json", R"({"version": 2, "entries": []})");
  auto loaded = table_.invoke("load_dictionary", nullptr);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded.value()["version"], 2);
}

TEST_F(ConfigCommandsTest, AppConfigAnswersTheBuildConfiguration) {
  auto config = table_.invoke("get_app_config", nullptr);
  ASSERT_TRUE(config);
  EXPECT_EQ(config.value()["workerUrl"], "http://127.0.0.1:8787");
  EXPECT_EQ(config.value()["supabaseUrl"], "http://127.0.0.1:54321");
}

}  // namespace
}  // namespace murmelo::services
