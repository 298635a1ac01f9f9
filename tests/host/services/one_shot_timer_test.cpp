#include "services/one_shot_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace murmelo::services {
namespace {

using namespace std::chrono_literals;

TEST(OneShotTimer, RunsTheLastArmedTaskOnceAndDropsTheOneItReplaced) {
  std::atomic<int> replaced{0}, last{0};
  std::promise<void> ran;
  OneShotTimer timer;
  timer.arm(1h, [&] { ++replaced; });
  timer.arm(1ms, [&] {
    ++last;
    ran.set_value();
  });
  ASSERT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(replaced, 0);
  EXPECT_EQ(last, 1);

  // Armed again after it ran, it runs again.
  std::promise<void> again;
  timer.arm(1ms, [&] { again.set_value(); });
  EXPECT_EQ(again.get_future().wait_for(10s), std::future_status::ready);
}

TEST(OneShotTimer, ATaskStillWaitingWhenTheTimerGoesIsNotRun) {
  std::atomic<bool> ran{false};
  {
    OneShotTimer timer;
    timer.arm(1h, [&] { ran = true; });
  }  // returns without waiting the hour
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace murmelo::services
