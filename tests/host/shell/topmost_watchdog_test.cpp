#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <thread>

#include "shell/capsule_focus.h"
#include "shell/fake_capsule_window.h"
#include "shell/wait_until.h"

namespace murmelo::shell {
namespace {

using platform::StackingReports;
using testing::FakeCapsuleWindow;
using testing::Journal;
using testing::wait_until;

constexpr auto kPeriod = std::chrono::milliseconds(500);

class TopmostWatchdogTest : public ::testing::Test {
 protected:
  void start(StackingReports reports) {
    window_.stacking_reports = reports;
    loop_.call([this] { start_topmost_watchdog(context_); });
  }
  // The desktop reports a change, on the event-loop thread as the backend does.
  void report() {
    loop_.call([this] { window_.stacking_changed(); });
  }
  std::ptrdiff_t reasserts() const {
    const auto entries = journal_.entries();
    return std::count(entries.begin(), entries.end(), "topmost");
  }
  // Lets a few periods pass and answers whether the count of re-asserts stayed where it was.
  bool reasserts_stay_over_two_periods() const {
    const auto before = reasserts();
    std::this_thread::sleep_for(2 * kPeriod + std::chrono::milliseconds(100));
    return reasserts() == before;
  }

  Journal journal_;
  FakeCapsuleWindow window_{journal_};
  ShellSlots slots_;
  testing::FakeEventLoop loop_;
  ShellContext context_ = testing::fake_context(window_, slots_, journal_, {}, &loop_);
};

TEST_F(TopmostWatchdogTest, WithTheWindowOrderReportedNothingIsArmedWhileNothingCoversTheCapsule) {
  start(StackingReports::kWindowOrder);
  for (int i = 0; i < 5; ++i) report();
  EXPECT_EQ(reasserts(), 0);
  EXPECT_EQ(loop_.pending(), 0U);  // no timer left that would wake the program
}

TEST_F(TopmostWatchdogTest, AReportThatFindsTheCapsuleCoveredReassertsAtOnce) {
  start(StackingReports::kWindowOrder);
  window_.covered = true;
  report();
  EXPECT_EQ(reasserts(), 1);
  window_.covered = false;  // the window manager put the capsule back on top
  ASSERT_TRUE(wait_until([&] { return loop_.pending() == 0; }));
  EXPECT_EQ(reasserts(), 1);
}

TEST_F(TopmostWatchdogTest, ABurstOfReportsReassertsOnceAtOnceAndOnceMoreForTheLastReportIfStillCovered) {
  struct Case {
    bool covered_after_the_burst;
    std::ptrdiff_t reasserts;
  };
  for (const Case& c : {Case{true, 2}, Case{false, 1}}) {
    SCOPED_TRACE(c.covered_after_the_burst ? "still covered" : "back on top");
    journal_.clear();
    start(StackingReports::kWindowOrder);
    window_.covered = true;
    for (int i = 0; i < 20; ++i) report();
    EXPECT_EQ(reasserts(), 1);
    window_.covered = c.covered_after_the_burst;
    if (c.covered_after_the_burst) {
      ASSERT_TRUE(wait_until([&] { return reasserts() == 2; }));
    }
    // The re-assert's own period ends without a report behind it.
    window_.covered = false;
    ASSERT_TRUE(wait_until([&] { return loop_.pending() == 0; }));
    EXPECT_EQ(reasserts(), c.reasserts);
  }
}

TEST_F(TopmostWatchdogTest, WhileModalReportsReassertNothingAndLeavingModalReassertsOnce) {
  start(StackingReports::kWindowOrder);
  loop_.call([this] { focus_modal_on(context_); });
  journal_.clear();
  window_.covered = true;
  for (int i = 0; i < 3; ++i) report();
  EXPECT_EQ(reasserts(), 0);
  EXPECT_EQ(loop_.pending(), 0U);
  loop_.call([this] { focus_modal_off(context_); });
  EXPECT_EQ(reasserts(), 1);
}

TEST_F(TopmostWatchdogTest, WithNothingReportedItReassertsEveryPeriodShownOrHiddenExceptWhileModal) {
  start(StackingReports::kNothing);
  ASSERT_TRUE(wait_until([&] { return reasserts() >= 2; }));
  loop_.call([this] { window_.hide(); });
  const auto hidden_from = reasserts();
  ASSERT_TRUE(wait_until([&] { return reasserts() > hidden_from; }));
  loop_.call([this] { slots_.modal = true; });
  EXPECT_TRUE(reasserts_stay_over_two_periods());
  loop_.call([this] { slots_.modal = false; });
  const auto modal_until = reasserts();
  ASSERT_TRUE(wait_until([&] { return reasserts() > modal_until; }));
}

TEST_F(TopmostWatchdogTest, WithOnlyTheCapsulesShowingReportedTheTimerRunsOnlyWhileItIsShown) {
  start(StackingReports::kVisibility);
  ASSERT_TRUE(wait_until([&] { return reasserts() >= 2; }));
  loop_.call([this] {
    window_.hide();
    window_.stacking_changed();
  });
  ASSERT_TRUE(wait_until([&] { return loop_.pending() == 0; }));
  EXPECT_TRUE(reasserts_stay_over_two_periods());
  loop_.call([this] {
    window_.show();
    window_.stacking_changed();
  });
  const auto shown_from = reasserts();
  ASSERT_TRUE(wait_until([&] { return reasserts() >= shown_from + 2; }));
  report();  // a second report while the timer runs starts no second timer
  EXPECT_LE(loop_.pending(), 1U);
}

}  // namespace
}  // namespace murmelo::shell
