/*
 * Drives the tracker that turns repeated shortcut firings into one press and one release report,
 * on a fake clock and a fake keyboard. hold() marks a hotkey as down and fires it; let_go()
 * changes only the keyboard, and the tracker learns of that from a poll or from key_came_up().
 * Polls are tasks in timers_ that run only inside advance(), so a test decides when a release can
 * be noticed.
 */
#include "core/hotkey_holds.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace murmelo {
namespace {

using std::chrono::milliseconds;

// A clock that moves only when told to, a keyboard whose keys the test holds, and the reports in order.
class HotkeyHoldsTest : public ::testing::Test {
 protected:
  HotkeyHoldsTest()
      : holds_([this](const Hotkey& hotkey) { return down_.contains(canonical_hotkey_text(hotkey)); },
               run_after(),
               [this](const Hotkey& hotkey, HotkeyTransition transition) {
                 reports_.push_back((transition == HotkeyTransition::kPressed ? "press " : "release ") +
                                    canonical_hotkey_text(hotkey));
               }) {}

  HotkeyHolds::RunAfter run_after() {
    return [this](milliseconds delay, std::function<void()> task) { timers_.emplace(now_ + delay, std::move(task)); };
  }
  // Sets now_ to each task's own due time before running it, so a poll that schedules the next one
  // counts from there and can run again in the same call. With a poll every 50 ms, advance(500)
  // from 0 runs it at 50, 100 and so on up to 500.
  void advance(milliseconds by) {
    const milliseconds until = now_ + by;
    while (!timers_.empty() && timers_.begin()->first <= until) {
      // The entry leaves the map before its task runs, because the task may add a timer to the
      // same map.
      auto due = timers_.extract(timers_.begin());
      now_ = due.key();
      due.mapped()();
    }
    now_ = until;
  }
  void hold(const Hotkey& hotkey) {
    // The hotkey must be down before it fires and stay down, or the next poll finds it up and ends
    // the hold.
    down_.insert(canonical_hotkey_text(hotkey));
    holds_.shortcut_fired(hotkey);
  }
  void let_go(const Hotkey& hotkey) { down_.erase(canonical_hotkey_text(hotkey)); }

  const Hotkey space_ = *parse_hotkey_text("Ctrl+Shift+Space");
  const Hotkey learn_ = *parse_hotkey_text("Ctrl+Shift+L");
  milliseconds now_{0};
  std::multimap<milliseconds, std::function<void()>> timers_;
  std::set<std::string> down_;
  std::vector<std::string> reports_;
  // As the last member it is built after, and destroyed before, the timers, keys and reports that
  // its callbacks reach through this.
  HotkeyHolds holds_;
};

TEST_F(HotkeyHoldsTest, AHoldIsOnePressAndOneReleaseWhateverTheRepeat) {
  hold(space_);
  EXPECT_EQ(reports_, std::vector<std::string>{"press shift+control+Space"});
  for (int repeat = 0; repeat < 20; ++repeat) {  // the keyboard's auto-repeat, for a second
    advance(milliseconds(50));
    holds_.shortcut_fired(space_);
  }
  EXPECT_EQ(reports_.size(), 1U);
  let_go(space_);
  // The repeats end at 1000 ms, where a poll has just run, so the next is due at 1050. This step
  // stops at 1049 and the following one reaches it.
  advance(milliseconds(49));
  EXPECT_EQ(reports_.size(), 1U);  // found at the next poll, not before
  advance(milliseconds(1));
  EXPECT_EQ(reports_, (std::vector<std::string>{"press shift+control+Space", "release shift+control+Space"}));
  hold(space_);  // the next press is a new hold
  EXPECT_EQ(reports_.back(), "press shift+control+Space");
}

TEST_F(HotkeyHoldsTest, ThePollRunsOnlyWhileAHoldIsInProgress) {
  EXPECT_TRUE(timers_.empty());
  hold(space_);
  hold(learn_);
  EXPECT_EQ(timers_.size(), 1U);  // one poll for every hold
  advance(milliseconds(500));
  EXPECT_EQ(timers_.size(), 1U);
  let_go(space_);
  let_go(learn_);
  advance(milliseconds(50));
  EXPECT_TRUE(timers_.empty());
  advance(milliseconds(10'000));
  EXPECT_EQ(reports_.size(), 4U);
}

TEST_F(HotkeyHoldsTest, TwoHoldsEndEachAtItsOwnRelease) {
  hold(space_);
  advance(milliseconds(20));
  hold(learn_);
  let_go(learn_);
  // 20 + 30 ms reaches the poll that the first hold started at 0. It serves both holds, so the
  // second ends 30 ms after its press while the first goes on.
  advance(milliseconds(30));
  EXPECT_EQ(reports_, (std::vector<std::string>{"press shift+control+Space", "press shift+control+KeyL",
                                                "release shift+control+KeyL"}));
  advance(milliseconds(200));
  let_go(space_);
  advance(milliseconds(50));
  EXPECT_EQ(reports_.back(), "release shift+control+Space");
}

TEST_F(HotkeyHoldsTest, APressAndReleaseBetweenTwoPollsIsStillOneHold) {
  hold(space_);
  let_go(space_);
  // The press was reported when the shortcut fired, so the first poll finds the key already up and
  // has only the release to add.
  advance(milliseconds(50));
  EXPECT_EQ(reports_, (std::vector<std::string>{"press shift+control+Space", "release shift+control+Space"}));
  EXPECT_TRUE(timers_.empty());
}

TEST_F(HotkeyHoldsTest, AKeyComingUpEndsTheHoldAtOnceAndTheBackstopPollThenStops) {
  hold(space_);
  advance(milliseconds(20));
  let_go(space_);
  holds_.key_came_up();  // no clock moved: the release does not wait for the poll
  EXPECT_EQ(reports_, (std::vector<std::string>{"press shift+control+Space", "release shift+control+Space"}));
  // The poll scheduled at the press is still waiting, since RunAfter offers no way to cancel. It
  // must run without a second release and without scheduling another poll.
  advance(milliseconds(1000));
  EXPECT_EQ(reports_.size(), 2U);
  EXPECT_TRUE(timers_.empty());
}

// Keys that come up while the hotkey's own key stays down: X auto-repeat's fake release of that key, a modifier let
// go first, any other key. None ends the hold; the key's real release does, as an event or, when that event is
// lost (the grab broken), at the next poll.
TEST_F(HotkeyHoldsTest, OnlyTheHotkeysOwnKeyComingUpEndsItsHold) {
  for (const bool release_event_lost : {false, true}) {
    SCOPED_TRACE(release_event_lost ? "release event lost" : "release event seen");
    reports_.clear();
    hold(space_);
    for (int other_key_up = 0; other_key_up < 30; ++other_key_up) {
      advance(milliseconds(40));
      holds_.key_came_up();
    }
    EXPECT_EQ(reports_, std::vector<std::string>{"press shift+control+Space"});
    let_go(space_);
    if (!release_event_lost) holds_.key_came_up();
    // With the event lost, 50 ms is enough to reach the next poll. Otherwise the clock stays where
    // it is, so the release must already have come from key_came_up().
    advance(milliseconds(release_event_lost ? 50 : 0));
    EXPECT_EQ(reports_, (std::vector<std::string>{"press shift+control+Space", "release shift+control+Space"}));
    advance(milliseconds(100));
    // The second round uses the same tracker and clock, so nothing may be left over from the
    // first.
    EXPECT_TRUE(timers_.empty());
  }
}

TEST_F(HotkeyHoldsTest, AKeyComingUpWithNoHoldInProgressDoesNothing) {
  holds_.key_came_up();
  EXPECT_TRUE(reports_.empty());
  EXPECT_TRUE(timers_.empty());
}

TEST_F(HotkeyHoldsTest, AHandlerMayStartTheNextHoldFromTheRelease) {
  // The callback is written before the tracker it calls exists, so it goes through a pointer that
  // is set before the first shortcut fires.
  HotkeyHolds* holds = nullptr;
  HotkeyHolds reentrant(
      [](const Hotkey&) { return false; },
      run_after(),
      [&](const Hotkey& hotkey, HotkeyTransition transition) {
        reports_.push_back(transition == HotkeyTransition::kPressed ? "press" : "release");
        // The size limit ends the chain: the first release is report 2 and starts another hold,
        // the second is report 4 and starts none.
        if (transition == HotkeyTransition::kReleased && reports_.size() < 4) holds->shortcut_fired(hotkey);
      });
  holds = &reentrant;
  reentrant.shortcut_fired(space_);
  advance(milliseconds(200));
  EXPECT_EQ(reports_, (std::vector<std::string>{"press", "release", "press", "release"}));
  EXPECT_TRUE(timers_.empty());
}

TEST_F(HotkeyHoldsTest, APollDueAfterTheHoldsAreGoneDoesNothing) {
  {
    HotkeyHolds short_lived([](const Hotkey&) { return false; },
                            run_after(),
                            [this](const Hotkey&, HotkeyTransition) { reports_.push_back("report"); });
    short_lived.shortcut_fired(space_);
  }
  // The poll task outlives its tracker here. The single report is the press; the late task must
  // neither report a release nor touch the destroyed object.
  advance(milliseconds(100));
  EXPECT_EQ(reports_, std::vector<std::string>{"report"});
}

}  // namespace
}  // namespace murmelo
