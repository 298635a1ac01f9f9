#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace murmelo::platform {
namespace {

TEST(Win32SingleInstance, LaterLaunchesHandTheirFolderAndArgumentsToTheFirst) {
  // An identifier of this test run only, so that no other program's instance is involved.
  const std::string id = "com.tolvar.voice.test-" + std::to_string(GetCurrentProcessId());
  auto first = claim_single_instance(id, {"C:\\first", {"murmelo.exe"}});
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first.value().primary);

  std::vector<SecondLaunch> seen;
  auto early = claim_single_instance(id, {"C:\\Папка с пробелами", {"murmelo.exe", "--flag", "ünï code"}});
  ASSERT_TRUE(early) << early.error();
  EXPECT_FALSE(early.value().primary);
  EXPECT_TRUE(seen.empty());

  // A launch that came before the callback waits for it.
  first.value().primary->on_second_launch([&](SecondLaunch launch) { seen.push_back(std::move(launch)); });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].working_directory, "C:\\Папка с пробелами");
  EXPECT_EQ(seen[0].arguments, (std::vector<std::string>{"murmelo.exe", "--flag", "ünï code"}));

  auto late = claim_single_instance(id, {"C:\\late", {}});
  ASSERT_TRUE(late) << late.error();
  EXPECT_FALSE(late.value().primary);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].working_directory, "C:\\late");
  EXPECT_TRUE(seen[1].arguments.empty());
}

}  // namespace
}  // namespace murmelo::platform
