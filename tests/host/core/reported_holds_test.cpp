/*
 * Checks the tracker that is told of both presses and releases. Repeated pressed() calls for one
 * hotkey make a single hold, and released() ends it. The tracker gets a timer and a report
 * callback but no way to ask the keyboard, so held() can rest only on the calls it received.
 */
#include "core/reported_holds.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace murmelo {
namespace {

using std::chrono::milliseconds;

class ReportedHoldsTest : public ::testing::Test {
 protected:
  ReportedHoldsTest()
      : holds_([this](milliseconds delay, std::function<void()> task) { timers_.emplace(now_ + delay, std::move(task)); },
               [this](const Hotkey& hotkey, HotkeyTransition transition) {
                 reports_.push_back((transition == HotkeyTransition::kPressed ? "press " : "release ") +
                                    canonical_hotkey_text(hotkey));
               }) {}

  void advance(milliseconds by) {
    const milliseconds until = now_ + by;
    while (!timers_.empty() && timers_.begin()->first <= until) {
      // Taken out of the map before it runs, since a task may schedule another one. now_ is then
      // set to the due time, so the new delay counts from there.
      auto due = timers_.extract(timers_.begin());
      now_ = due.key();
      due.mapped()();
    }
    now_ = until;
  }

  const Hotkey space_ = *parse_hotkey_text("Ctrl+Shift+Space");
  const Hotkey learn_ = *parse_hotkey_text("Ctrl+Shift+L");
  milliseconds now_{0};
  std::multimap<milliseconds, std::function<void()>> timers_;
  std::vector<std::string> reports_;
  ReportedHolds holds_;
};

// GNOME repeats Activated about every 33 ms while the keys are held: still one hold.
TEST_F(ReportedHoldsTest, PressesRepeatedWhileHeldAreOneHoldThatEndsAtTheRelease) {
  holds_.pressed(space_);
  for (int repeat = 0; repeat < 60; ++repeat) {
    advance(milliseconds(33));
    holds_.pressed(space_);
  }
  EXPECT_TRUE(holds_.held(space_));
  EXPECT_EQ(reports_, std::vector<std::string>{"press shift+control+Space"});
  holds_.released(space_);
  EXPECT_FALSE(holds_.held(space_));
  // No time has passed since released(), so the release must be reported without waiting for a
  // timer.
  EXPECT_EQ(reports_, (std::vector<std::string>{"press shift+control+Space", "release shift+control+Space"}));
  // Gives a timer left over from the hold the chance to run; it must not report a second release.
  advance(milliseconds(500));
  EXPECT_EQ(reports_.size(), 2U);
}

TEST_F(ReportedHoldsTest, AReleaseWithoutAHoldAndASecondReleaseAreIgnored) {
  // With no hold to end, this call must neither report anything nor affect the press that follows.
  holds_.released(space_);
  holds_.pressed(space_);
  holds_.released(space_);
  holds_.released(space_);
  advance(milliseconds(200));
  EXPECT_EQ(reports_, (std::vector<std::string>{"press shift+control+Space", "release shift+control+Space"}));
}

TEST_F(ReportedHoldsTest, TwoHotkeysAreHeldApart) {
  holds_.pressed(space_);
  holds_.pressed(learn_);
  holds_.released(learn_);
  // space_ gets no further pressed() call during these 200 ms and is still held afterwards, so
  // silence does not end a hold.
  advance(milliseconds(200));
  EXPECT_TRUE(holds_.held(space_));
  holds_.released(space_);
  EXPECT_EQ(reports_, (std::vector<std::string>{"press shift+control+Space", "press shift+control+KeyL",
                                                "release shift+control+KeyL", "release shift+control+Space"}));
}

}  // namespace
}  // namespace murmelo
