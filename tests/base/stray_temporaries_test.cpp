#include "base/stray_temporaries.h"

#include <gtest/gtest.h>

#include <set>

#include "shared/temp_dir.h"

namespace murmelo {
namespace {

using testing::TempDir;
using testing::write_file;

TEST(StrayTemporaries, NamesAreUniqueWithinAProcessAndCarryItsNumber) {
  TempDir dir;
  const auto first = next_temporary_for(dir / "settings.json", 4242);
  const auto second = next_temporary_for(dir / "settings.json", 4242);
  EXPECT_NE(first, second);
  EXPECT_EQ(first.parent_path(), dir.path());
  EXPECT_TRUE(first.filename().string().starts_with("settings.json.tmp-4242-")) << first;
}

TEST(StrayTemporaries, OnlyThoseOfEndedProcessesGoAndOnlyOncePerTarget) {
  TempDir dir;
  const auto target = dir / "settings.json";
  const std::set<ProcessId> running{7, 4242};
  const auto gone = [&](ProcessId process) { return !running.contains(process); };
  const char* removed[] = {"settings.json.tmp-9-0", "settings.json.tmp-123456-17"};
  const char* kept[] = {"settings.json.tmp-7-2",      "settings.json.tmp-4242-0", "settings.json.tmp-notapid",
                        "settings.json.tmp-0-1",      "settings.json.tmp--5",     "other.json.tmp-9-0",
                        "settings.json.tmp-9x-0",     "settings.json"};
  for (const char* name : removed) write_file(dir / name, "{}");
  for (const char* name : kept) write_file(dir / name, "{}");
  remove_stray_temporaries(target, 4242, gone);
  for (const char* name : removed) EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  for (const char* name : kept) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;

  write_file(dir / "settings.json.tmp-9-1", "{}");  // a later kill in this process's lifetime is swept next start
  remove_stray_temporaries(target, 4242, gone);
  EXPECT_TRUE(std::filesystem::exists(dir / "settings.json.tmp-9-1"));
}

}  // namespace
}  // namespace murmelo
