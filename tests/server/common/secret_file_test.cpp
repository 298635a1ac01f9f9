/*
 * Tests, on real files in temporary directories, how the token key is created, read back, trimmed
 * and refused.
 */
#include "common/secret_file.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "shared/temp_dir.h"

namespace murmelo::server {
namespace {

TEST(SecretFile, CreatesAPrivateRandomKeyOnceAndReadsItBack) {
  murmelo::testing::TempDir dir;
  const auto path = dir / "nested" / "jwt-secret";
  const auto created = read_or_create_jwt_secret(path);
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(created.value().size(), 64u);
  EXPECT_EQ(created.value().find_first_not_of("0123456789abcdef"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A second call must return the stored key: a new one would make tokens signed with the first
  // fail their check.
  EXPECT_EQ(read_or_create_jwt_secret(path).value(), created.value());
  EXPECT_EQ(read_jwt_secret(path).value(), created.value());

  murmelo::testing::TempDir other;
  EXPECT_NE(read_or_create_jwt_secret(other / "jwt-secret").value(), created.value());
}

TEST(SecretFile, RefusesMissingEmptyAndShortKeysAndTrimsTheLineEnd) {
  murmelo::testing::TempDir dir;
  EXPECT_FALSE(read_jwt_secret(dir / "missing").ok());
  const auto write = [&](const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the path is returned.
    std::ofstream(dir / name) << text;
    return dir / name;
  };
  EXPECT_FALSE(read_secret_text(write("empty", "\n")).ok());
  EXPECT_FALSE(read_jwt_secret(write("short", "too-short\n")).ok());
  // Thirty-two characters are enough, while the nine of "too-short" are not.
  EXPECT_EQ(read_jwt_secret(write("long", std::string(32, 'k') + "\r\n")).value(), std::string(32, 'k'));
}

}  // namespace
}  // namespace murmelo::server
