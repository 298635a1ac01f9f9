#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "shared/temp_dir.h"

namespace murmelo {
namespace {

using testing::TempDir;
using testing::read_file;
using testing::write_file;

std::string big_settings(char fill) { return "{\n  \"history\": \"" + std::string(256 * 1024, fill) + "\"\n}"; }

TEST(AtomicFile, ReplacesContentOwnerOnly) {
  TempDir dir;
  write_file(dir / "settings.json", "old");
  ASSERT_TRUE(replace_file_atomically(dir / "settings.json", "new"));
  EXPECT_EQ(read_file(dir / "settings.json"), "new");
  struct stat info {};
  ASSERT_EQ(::stat((dir / "settings.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temp file left
}

TEST(AtomicFile, MissingFolderIsAnErrorThatLeavesNothingBehind) {
  TempDir dir;
  auto result = replace_file_atomically(dir / "absent" / "settings.json", "x");
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("cannot create")) << result.error();
}

// A writer killed at any moment must leave the old file or the new one, never a mix or an empty file.
TEST(AtomicFile, KillAtAnyPointLeavesOldOrNew) {
  TempDir dir;
  const auto target = dir / "settings.json";
  const std::string versions[] = {big_settings('a'), big_settings('b')};
  write_file(target, versions[0]);
  std::mt19937 random(20261215);
  for (int round = 0; round < 25; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (unsigned i = 1;; ++i) (void)replace_file_atomically(target, versions[i % 2]);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string now = read_file(target);
    EXPECT_TRUE(now == versions[0] || now == versions[1]) << "round " << round << ": " << now.size() << " bytes";
  }
}

// Temporaries of killed writers are swept by the next process's first replacement; a live writer's stays.
TEST(AtomicFile, FirstReplacementRemovesTemporariesOfProcessesThatAreGone) {
  TempDir dir;
  const auto target = dir / "settings.json";
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string stale = "settings.json.tmp-" + std::to_string(gone) + "-3";
  const std::string live = "settings.json.tmp-" + std::to_string(::getppid()) + "-0";
  for (const auto& name : {stale, live, std::string("settings.json.tmp-notapid"), std::string("other.json.tmp-1-0")}) {
    write_file(dir / name, "{}");
  }
  ASSERT_TRUE(replace_file_atomically(target, "{}"));
  EXPECT_FALSE(std::filesystem::exists(dir / stale));
  for (const auto& kept : {live, std::string("settings.json.tmp-notapid"), std::string("other.json.tmp-1-0")}) {
    EXPECT_TRUE(std::filesystem::exists(dir / kept)) << kept;
  }
}

// A later creator finds the first one's file there and leaves it as it was; no temporary stays behind either way.
TEST(AtomicFile, CreationOnlyWhereNothingIsAndTheFirstWriterStays) {
  TempDir dir;
  const auto target = dir / "jwt-secret";
  const auto first = create_file_atomically(target, "first");
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(first.value());
  const auto second = create_file_atomically(target, "second");
  ASSERT_TRUE(second) << second.error();
  EXPECT_FALSE(second.value());
  EXPECT_EQ(read_file(target), "first");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  const auto missing_folder = create_file_atomically(dir / "absent" / "jwt-secret", "x");
  ASSERT_FALSE(missing_folder);
  EXPECT_TRUE(missing_folder.error().starts_with("cannot create")) << missing_folder.error();
}

}  // namespace
}  // namespace murmelo
