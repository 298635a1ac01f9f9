#include "core/settings_store.h"

#include <gtest/gtest.h>

#include <vector>

#include "shared/temp_dir.h"

namespace murmelo {
namespace {

using testing::TempDir;
using testing::read_file;
using testing::write_file;

// Seals by reversing and tagging, so a test can see that nothing reaches the file in clear.
class ReversingVault final : public CredentialVault {
 public:
  Result<std::string> seal(std::string_view clear) override { return "sealed:" + std::string(clear.rbegin(), clear.rend()); }
  std::optional<std::string> open(std::string_view sealed) override {
    if (!sealed.starts_with("sealed:")) return std::nullopt;
    sealed.remove_prefix(7);
    return std::string(sealed.rbegin(), sealed.rend());
  }
};

Status plain_replace(const std::filesystem::path& target, std::string_view bytes) {
  write_file(target, bytes);
  return done();
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  std::unique_ptr<SettingsStore> open_store() {
    return std::make_unique<SettingsStore>(file_, SettingsStoreDeps{&vault_, plain_replace});
  }
  TempDir dir_;
  std::filesystem::path file_ = dir_ / "com.tolvar.voice" / "settings.json";
  ReversingVault vault_;
};

TEST(SettingsFormat, PrettyPrintedTwoSpacesNoTrailingNewline) {
  EXPECT_EQ(serialise_settings(nlohmann::json::object()), "{}");
  EXPECT_EQ(serialise_settings({{"theme", "light"}, {"capsuleAnchorX", 960.5}}),
            "{\n  \"capsuleAnchorX\": 960.5,\n  \"theme\": \"light\"\n}");
}

TEST_F(SettingsStoreTest, SaveWritesTheFileAtOnceCreatingItsFolder) {
  auto store = open_store();
  ASSERT_TRUE(store->set_text("theme", "light"));
  EXPECT_EQ(read_file(file_), "{\n  \"theme\": \"light\"\n}");
  EXPECT_EQ(open_store()->get_text("theme"), "light");
}

TEST_F(SettingsStoreTest, ReadsOnlyTextsAndKeepsEverythingElse) {
  write_file(file_, R"({"capsuleAnchorX": 12.5, "future": {"a": [1, 2]}, "flag": true, "language": "ru"})");
  auto store = open_store();
  EXPECT_EQ(store->get_text("capsuleAnchorX"), std::nullopt);
  EXPECT_EQ(store->get_number("capsuleAnchorX"), 12.5);
  EXPECT_EQ(store->get_text("flag"), std::nullopt);
  EXPECT_EQ(store->get_text("never-written"), std::nullopt);
  EXPECT_EQ(store->get_text("language"), "ru");

  ASSERT_TRUE(store->set_text("language", ""));
  EXPECT_EQ(store->get_text("language"), "");  // empty is a value, not absent
  const auto saved = nlohmann::json::parse(read_file(file_));
  EXPECT_EQ(saved["future"], nlohmann::json::parse(R"({"a": [1, 2]})"));
  EXPECT_EQ(saved["flag"], true);
  EXPECT_EQ(saved["capsuleAnchorX"], 12.5);
}

TEST_F(SettingsStoreTest, NonFiniteAnchorIsWrittenAsNullAndReadsAbsent) {
  auto store = open_store();
  ASSERT_TRUE(store->set_number("capsuleAnchorY", std::numeric_limits<double>::infinity()));
  EXPECT_EQ(nlohmann::json::parse(read_file(file_))["capsuleAnchorY"], nullptr);
  EXPECT_EQ(store->get_number("capsuleAnchorY"), std::nullopt);
}

struct DamagedCase {
  const char* name;
  const char* content;
  bool kept_aside;
};

class DamagedFileTest : public SettingsStoreTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFileTest, StartsEmptyAndKeepsTheOldBytesAsideBeforeTheFirstSave) {
  write_file(file_, GetParam().content);
  auto store = open_store();
  EXPECT_EQ(store->get_text("theme"), std::nullopt);
  ASSERT_TRUE(store->set_text("theme", "dark"));
  EXPECT_EQ(read_file(file_), "{\n  \"theme\": \"dark\"\n}");

  std::vector<std::string> aside;
  for (const auto& entry : std::filesystem::directory_iterator(file_.parent_path())) {
    if (entry.path() != file_) aside.push_back(entry.path().filename().string());
  }
  if (GetParam().kept_aside) {
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(aside[0].starts_with("settings.damaged-")) << aside[0];
    EXPECT_EQ(read_file(file_.parent_path() / aside[0]), GetParam().content);
  } else {
    EXPECT_TRUE(aside.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedFileTest,
                         ::testing::Values(DamagedCase{"array", "[1, 2, 3]", true},
                                           DamagedCase{"truncated", "{\"history\": \"[{\\\"te", true},
                                           DamagedCase{"text", "\"just a string\"", true},
                                           DamagedCase{"empty", "", false},
                                           DamagedCase{"blank", "  \n", false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(SettingsStoreTest, AFolderInTheFilesPlaceIsReadAsUnreadableAndKeptAsideWhole) {
  write_file(file_ / "notes.txt", "the user's own words");
  auto store = open_store();  // no exception out of the read
  EXPECT_EQ(store->get_text("theme"), std::nullopt);
  ASSERT_TRUE(store->set_text("theme", "dark"));
  EXPECT_EQ(read_file(file_), "{\n  \"theme\": \"dark\"\n}");
  std::vector<std::filesystem::path> aside;
  for (const auto& entry : std::filesystem::directory_iterator(file_.parent_path())) {
    if (entry.path() != file_) aside.push_back(entry.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(aside[0].filename().string().starts_with("settings.damaged-")) << aside[0];
  EXPECT_EQ(read_file(aside[0] / "notes.txt"), "the user's own words");
}

TEST_F(SettingsStoreTest, FailedSaveKeepsTheChangeForTheNextSave) {
  bool disk_full = true;
  SettingsStore store(file_, {&vault_, [&](const std::filesystem::path& target, std::string_view bytes) -> Status {
                                if (disk_full) return fail("cannot write " + target.string() + ": No space left on device");
                                return plain_replace(target, bytes);
                              }});
  auto failed = store.set_text("theme", "light");
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("No space left"), std::string::npos);
  EXPECT_EQ(store.get_text("theme"), "light");

  disk_full = false;
  ASSERT_TRUE(store.set_text("language", "en"));
  const auto saved = nlohmann::json::parse(read_file(file_));
  EXPECT_EQ(saved["theme"], "light");
  EXPECT_EQ(saved["language"], "en");
}

TEST_F(SettingsStoreTest, FolderThatCannotBeCreatedIsAnError) {
  write_file(dir_ / "blocker", "a file where the folder should be");
  SettingsStore store(dir_ / "blocker" / "settings.json", {&vault_, plain_replace});
  auto saved = store.set_text("theme", "light");
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("cannot create folder")) << saved.error();
}

TEST_F(SettingsStoreTest, CredentialsNeverReachTheFileInClear) {
  auto store = open_store();
  ASSERT_TRUE(store->set_text("sb_access", "eyJhbGciOiJIUzI1NiJ9.secret-access"));
  ASSERT_TRUE(store->set_text("sb_refresh", "refresh-secret"));
  ASSERT_TRUE(store->set_text("sb_email", "user@example.com"));
  const std::string file = read_file(file_);
  EXPECT_EQ(file.find("secret-access"), std::string::npos);
  EXPECT_EQ(file.find("refresh-secret"), std::string::npos);
  EXPECT_NE(file.find("user@example.com"), std::string::npos);  // only the two credentials are protected
  EXPECT_EQ(open_store()->get_text("sb_access"), "eyJhbGciOiJIUzI1NiJ9.secret-access");
  EXPECT_EQ(open_store()->get_text("sb_refresh"), "refresh-secret");
}

TEST_F(SettingsStoreTest, CredentialsFromAnEarlierVersionOrAnotherAccount) {
  write_file(file_, R"({"sb_access": "clear-from-old-version", "sb_refresh": "protected:v1:bm90IG91cnM="})");
  auto store = open_store();
  EXPECT_EQ(store->get_text("sb_access"), "clear-from-old-version");
  EXPECT_EQ(store->get_text("sb_refresh"), std::nullopt);  // sealed elsewhere: reads as absent
}

TEST_F(SettingsStoreTest, OneStorePerPath) {
  const SettingsStoreDeps deps{&vault_, plain_replace};
  auto first = SettingsStore::open(file_, deps);
  auto again = SettingsStore::open(dir_.path() / "com.tolvar.voice" / "." / "settings.json", deps);
  auto other = SettingsStore::open(dir_ / "other.json", deps);
  EXPECT_EQ(first.get(), again.get());
  EXPECT_NE(first.get(), other.get());
  ASSERT_TRUE(first->set_text("theme", "light"));
  EXPECT_EQ(again->get_text("theme"), "light");
}

}  // namespace
}  // namespace murmelo
