#include "platform/credential_vault.h"

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "core/settings_store.h"
#include "shared/temp_dir.h"

namespace murmelo::platform {
namespace {

using testing::TempDir;
using testing::read_file;
using testing::write_file;

TEST(DpapiVault, UserScopeRoundTripsAndRefusesDamage) {
  auto vault = make_user_credential_vault();
  auto sealed = vault->seal("eyJ.access-token-Ünïcode");
  ASSERT_TRUE(sealed) << sealed.error();
  EXPECT_EQ(sealed.value().find("access-token"), std::string::npos);
  EXPECT_EQ(vault->open(sealed.value()), "eyJ.access-token-Ünïcode");

  std::string tampered = sealed.value();
  tampered[tampered.size() - 5] = static_cast<char>(tampered[tampered.size() - 5] ^ 0x5a);
  EXPECT_EQ(vault->open(tampered), std::nullopt);
  EXPECT_EQ(vault->open("not a DPAPI blob"), std::nullopt);
}

TEST(DpapiVault, KeyFileEntropyBindsTheBlobToItsFile) {
  TempDir dir;
  auto mine = make_key_file_vault(dir / "keys" / "credential.key");
  auto sealed = mine->seal("refresh-token");
  ASSERT_TRUE(sealed) << sealed.error();
  EXPECT_EQ(std::filesystem::file_size(dir / "keys" / "credential.key"), 32u);
  EXPECT_EQ(make_key_file_vault(dir / "keys" / "credential.key")->open(sealed.value()), "refresh-token");
  EXPECT_EQ(make_key_file_vault(dir / "other.key")->open(sealed.value()), std::nullopt);
  EXPECT_EQ(make_user_credential_vault()->open(sealed.value()), std::nullopt);
}

TEST(DpapiVault, SettingsFileNeverShowsTheCredentialAndATamperedOneReadsAsNothing) {
  TempDir dir;
  auto vault = make_user_credential_vault();
  const auto file = dir / "settings.json";
  {
    SettingsStore store(file, {vault.get(), replace_file_atomically});
    ASSERT_TRUE(store.set_text("sb_access", "eyJ.secret-access"));
    ASSERT_TRUE(store.set_text("sb_refresh", "refresh-secret"));
    EXPECT_EQ(store.get_text("sb_access"), "eyJ.secret-access");
  }
  std::string bytes = read_file(file);
  EXPECT_EQ(bytes.find("secret"), std::string::npos) << bytes;
  EXPECT_EQ(SettingsStore(file, {vault.get(), replace_file_atomically}).get_text("sb_refresh"), "refresh-secret");

  // Damage inside the base64 of sb_access only: that value reads as nothing, the other one still opens.
  const auto json = nlohmann::json::parse(bytes);
  std::string access = json.at("sb_access").get<std::string>();
  access[access.size() - 6] = access[access.size() - 6] == 'A' ? 'B' : 'A';
  auto damaged = json;
  damaged["sb_access"] = access;
  write_file(file, damaged.dump());
  SettingsStore reopened(file, {vault.get(), replace_file_atomically});
  EXPECT_EQ(reopened.get_text("sb_access"), std::nullopt);
  EXPECT_EQ(reopened.get_text("sb_refresh"), "refresh-secret");
}

}  // namespace
}  // namespace murmelo::platform
