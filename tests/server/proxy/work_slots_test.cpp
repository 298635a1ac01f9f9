// Turns at costly work: no more at once than there are slots, a waiter whose client leaves gives up, and a close
// ends every wait.
#include "proxy/work_slots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace murmelo::server::proxy {
namespace {

const StillWanted kAlwaysWanted = [] { return true; };

TEST(WorkSlots, NoMoreTurnsAtOnceThanSlots) {
  WorkSlots slots(2);
  auto first = slots.wait_for_turn(kAlwaysWanted);
  auto second = slots.wait_for_turn(kAlwaysWanted);
  ASSERT_TRUE(first && second);
  // Both turns are out: a third caller waits until its client leaves, and then goes without one.
  std::atomic<int> asked = 0;
  EXPECT_FALSE(slots.wait_for_turn([&] { return ++asked < 3; }));
  EXPECT_EQ(asked, 3) << "it waited, asking after its client, until the client left";

  auto waiting = std::async(std::launch::async, [&] { return slots.wait_for_turn(kAlwaysWanted).has_value(); });
  first.reset();
  EXPECT_TRUE(waiting.get()) << "a turn given back goes to the one waiting";
}

TEST(WorkSlots, ACloseEndsEveryWait) {
  WorkSlots slots(1);
  auto held = slots.wait_for_turn(kAlwaysWanted);
  ASSERT_TRUE(held);
  auto waiting = std::async(std::launch::async, [&] { return slots.wait_for_turn(kAlwaysWanted).has_value(); });
  slots.close();
  EXPECT_FALSE(waiting.get());
  held.reset();
  EXPECT_FALSE(slots.wait_for_turn(kAlwaysWanted)) << "no turns after a close";
}

}  // namespace
}  // namespace murmelo::server::proxy
