#include "services/file_commands.h"

#include <gtest/gtest.h>

#include <vector>

namespace murmelo::services {
namespace {

// The save dialog is the system's: each test answers for the user.
class FileCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    add_file_commands(
        table_,
        [this](const std::string& title, const std::string& name) -> Result<std::optional<std::filesystem::path>> {
          asked_.push_back(title + "|" + name);
          return answer_;
        },
        [this](const std::filesystem::path& path, std::string_view bytes) -> Status {
          written_.push_back(path.string() + "=" + std::string(bytes));
          if (path.filename() == "read-only.json") return fail("cannot create " + path.string() + ": Permission denied");
          return done();
        });
  }
  CommandResult save(const std::string& name = "murmelo-dictionary.json") {
    return table_.invoke("save_text_file", {{"title", "Export"}, {"fileName", name}, {"text", "{\"version\": 1}"}});
  }
  CommandTable table_;
  Result<std::optional<std::filesystem::path>> answer_ = std::optional<std::filesystem::path>{};
  std::vector<std::string> asked_;
  std::vector<std::string> written_;
};

TEST_F(FileCommandsTest, WritesTheTextWhereTheUserChoseAndAnswersThePath) {
  answer_ = std::optional<std::filesystem::path>{"/home/u/Downloads/mine.json"};
  auto saved = save();
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved.value(), "/home/u/Downloads/mine.json");
  EXPECT_EQ(asked_, (std::vector<std::string>{"Export|murmelo-dictionary.json"}));
  EXPECT_EQ(written_, (std::vector<std::string>{"/home/u/Downloads/mine.json={\"version\": 1}"}));
}

TEST_F(FileCommandsTest, ACancelledDialogAnswersNullAndWritesNothing) {
  auto saved = save();
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_TRUE(saved.value().is_null());
  EXPECT_TRUE(written_.empty());
}

TEST_F(FileCommandsTest, FailuresOfTheDialogAndTheWriteComeBackAsSaveErrors) {
  answer_ = fail("no display");
  auto dialog = save();
  ASSERT_FALSE(dialog);
  EXPECT_EQ(dialog.error(), "save: no display");
  answer_ = std::optional<std::filesystem::path>{"/root/read-only.json"};
  auto written = save();
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "save: cannot create /root/read-only.json: Permission denied");
}

TEST_F(FileCommandsTest, RefusesASuggestedNameThatIsAPathWithoutAskingTheUser) {
  for (const std::string name : {"", ".", "..", "../x.json", "/etc/passwd", "a\\b.json", "c:x.json"}) {
    auto refused = save(name);
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error(), "save: the suggested name is not a file name") << name;
  }
  EXPECT_TRUE(asked_.empty());
}

}  // namespace
}  // namespace murmelo::services
