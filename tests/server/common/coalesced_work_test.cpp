// Work done once for the changes made before it began: every caller returns with its change covered, callers that
// arrive during a run share the next one, a failure reaches the caller and the next one runs again.
#include "common/coalesced_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace murmelo::server {
namespace {

TEST(CoalescedWork, EveryCallerReturnsWithItsChangeCovered) {
  std::mutex mutex;
  std::set<int> made;       // the changes, as a store would hold them
  std::set<int> published;  // what the latest run saw of them
  int runs = 0;
  CoalescedWork work([&] {
    const std::lock_guard lock(mutex);
    published = made;
    ++runs;
    return done();
  });
  constexpr int kCallers = 8;
  constexpr int kChangesEach = 50;
  std::vector<std::future<int>> callers;
  for (int caller = 0; caller < kCallers; ++caller) {
    callers.push_back(std::async(std::launch::async, [&, caller] {
      int missing = 0;
      for (int i = 0; i < kChangesEach; ++i) {
        const int change = caller * kChangesEach + i;
        {
          const std::lock_guard lock(mutex);
          made.insert(change);
        }
        if (!work.wait_covered(work.changed()).ok()) return -1;
        const std::lock_guard lock(mutex);
        missing += published.count(change) == 0 ? 1 : 0;
      }
      return missing;
    }));
  }
  for (auto& caller : callers) EXPECT_EQ(caller.get(), 0) << "a caller returned before a run had seen its change";
  EXPECT_LE(runs, kCallers * kChangesEach);
}

TEST(CoalescedWork, CallersArrivingDuringARunShareTheNextOne) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> runs = 0;
  CoalescedWork work([&] {
    if (++runs == 1) released.wait();
    return done();
  });
  auto first = std::async(std::launch::async, [&] { return work.wait_covered(work.changed()).ok(); });
  constexpr int kLater = 6;
  std::vector<std::future<bool>> later;
  // Counted only once the first run has begun, so that none of them is covered by it.
  while (runs == 0) std::this_thread::yield();
  for (int i = 0; i < kLater; ++i) {
    const std::uint64_t number = work.changed();
    later.push_back(std::async(std::launch::async, [&work, number] { return work.wait_covered(number).ok(); }));
  }
  release.set_value();
  EXPECT_TRUE(first.get());
  for (auto& caller : later) EXPECT_TRUE(caller.get());
  EXPECT_EQ(runs, 2) << "one run for the first change, one for all that came during it";
}

TEST(CoalescedWork, AFailedRunIsItsCallersFailureAndTheNextCallerRunsAgain) {
  int runs = 0;
  CoalescedWork work([&] { return ++runs == 1 ? Status(fail("disk full")) : done(); });
  const auto number = work.changed();
  const auto failed = work.wait_covered(number);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "disk full");
  EXPECT_TRUE(work.wait_covered(number).ok()) << "the change is covered by the next run";
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(work.wait_covered(work.latest()).ok()) << "nothing changed since: no run needed";
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace murmelo::server
