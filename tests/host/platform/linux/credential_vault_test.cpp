#include "platform/credential_vault.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/atomic_file.h"
#include "core/settings_store.h"
#include "shared/temp_dir.h"

namespace murmelo::platform {
namespace {

using testing::TempDir;
using testing::read_file;
using testing::write_file;

mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST(KeyFileVault, SealsAndOpensWithAPrivateKeyFile) {
  TempDir dir;
  const auto key = dir / "data" / "com.tolvar.voice" / "credential.key";
  auto vault = make_key_file_vault(key);
  auto sealed = vault->seal("eyJ.access-token");
  ASSERT_TRUE(sealed) << sealed.error();
  EXPECT_EQ(sealed.value().find("access-token"), std::string::npos);
  EXPECT_EQ(vault->open(sealed.value()), "eyJ.access-token");
  EXPECT_EQ(mode_of(key), 0600u);
  EXPECT_EQ(mode_of(key.parent_path()), 0700u);
  EXPECT_EQ(std::filesystem::file_size(key), 32u);
  // A later start reads the same key.
  EXPECT_EQ(make_key_file_vault(key)->open(sealed.value()), "eyJ.access-token");
}

TEST(KeyFileVault, AnotherKeyOrATamperedBlobOpensNothing) {
  TempDir dir;
  auto mine = make_key_file_vault(dir / "mine.key");
  auto theirs = make_key_file_vault(dir / "theirs.key");
  auto sealed = mine->seal("refresh-token").value();
  EXPECT_EQ(theirs->open(sealed), std::nullopt);
  std::string tampered = sealed;
  tampered[tampered.size() / 2] ^= 1;
  EXPECT_EQ(mine->open(tampered), std::nullopt);
  EXPECT_EQ(mine->open("short"), std::nullopt);
}

TEST(KeyFileVault, AKeyFileOthersCanReadIsRefused) {
  TempDir dir;
  write_file(dir / "open.key", std::string(32, 'k'));
  ::chmod((dir / "open.key").c_str(), 0644);
  auto sealed = make_key_file_vault(dir / "open.key")->seal("token");
  ASSERT_FALSE(sealed);
  EXPECT_NE(sealed.error().find("not private"), std::string::npos) << sealed.error();
}

TEST(KeyFileVault, SettingsCopiedToAnotherAccountReadTheTokensAsAbsent) {
  TempDir dir;
  auto vault = make_key_file_vault(dir / "user-a.key");
  {
    SettingsStore store(dir / "a" / "settings.json", {vault.get(), replace_file_atomically});
    ASSERT_TRUE(store.set_text("sb_access", "access-token-value"));
    ASSERT_TRUE(store.set_text("sb_email", "a@example.com"));
  }
  const std::string file = read_file(dir / "a" / "settings.json");
  EXPECT_EQ(file.find("access-token-value"), std::string::npos);

  write_file(dir / "b" / "settings.json", file);
  auto other_user = make_key_file_vault(dir / "user-b.key");
  SettingsStore copied(dir / "b" / "settings.json", {other_user.get(), replace_file_atomically});
  EXPECT_EQ(copied.get_text("sb_access"), std::nullopt);
  EXPECT_EQ(copied.get_text("sb_email"), "a@example.com");
  SettingsStore original(dir / "a" / "settings.json", {vault.get(), replace_file_atomically});
  EXPECT_EQ(original.get_text("sb_access"), "access-token-value");
}

TEST(KeyFileVault, NoKeyMeansTheTokenIsNotStoredAtAll) {
  TempDir dir;
  write_file(dir / "blocker", "not a folder");
  auto vault = make_key_file_vault(dir / "blocker" / "credential.key");
  SettingsStore store(dir / "settings.json", {vault.get(), replace_file_atomically});
  auto saved = store.set_text("sb_refresh", "refresh-token-value");
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("credential protection failed")) << saved.error();
  EXPECT_FALSE(std::filesystem::exists(dir / "settings.json"));
}

}  // namespace
}  // namespace murmelo::platform
