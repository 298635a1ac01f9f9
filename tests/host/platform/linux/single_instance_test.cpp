#include "platform/single_instance.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "support/temp_dir.h"

namespace murmelo::platform {
namespace {

constexpr char kAppId[] = "com.tolvar.voice.test";

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

  testing::TempDir runtime_;
};

TEST_F(SingleInstanceTest, ASecondLaunchHandsItsFolderAndArgumentsToTheFirstAndEnds) {
  auto first = claim_single_instance(kAppId, {"/first", {"murmelo"}});
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first.value().primary);
  std::optional<SecondLaunch> received;
  first.value().primary->on_second_launch([&](SecondLaunch launch) { received = std::move(launch); });

  std::atomic<int> outcome{0};  // 1: handed over, 2: became primary, 3: failed
  std::thread second([&] {
    auto claim = claim_single_instance(kAppId, {"/second folder", {"murmelo", "--flag", "ü"}});
    outcome = !claim ? 3 : claim.value().primary ? 2 : 1;
  });
  // The hand-over is served by the first instance's event loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (outcome == 0 && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  second.join();
  EXPECT_EQ(outcome, 1);
  ASSERT_TRUE(received);
  EXPECT_EQ(received->working_directory, "/second folder");
  EXPECT_EQ(received->arguments, (std::vector<std::string>{"murmelo", "--flag", "ü"}));
}

TEST_F(SingleInstanceTest, OnceTheRunningInstanceEndsTheNextLaunchRunsItself) {
  {
    auto first = claim_single_instance(kAppId, {"/", {}});
    ASSERT_TRUE(first && first.value().primary);
  }
  // The socket file of the ended instance is still there; the lock is not.
  auto next = claim_single_instance(kAppId, {"/", {}});
  ASSERT_TRUE(next) << next.error();
  EXPECT_TRUE(next.value().primary);
}

}  // namespace
}  // namespace murmelo::platform
