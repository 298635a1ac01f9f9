/*
 * Drives the capsule's resize, focus and topmost code on a fake window. Commands run on the fake
 * event loop's thread through invoke(), which returns once the handler has answered, while
 * animation frames arrive later from timers. The tests therefore poll the journal, whose lock lets
 * both threads use it, and read the frames from its "size" entries.
 */
#include "shell/capsule_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "shell/capsule_focus.h"
#include "shell/fake_capsule_window.h"
#include "shell/settings_fixture.h"
#include "shell/wait_until.h"

namespace murmelo::shell {
namespace {

using testing::FakeCapsuleWindow;
using testing::Journal;
using testing::wait_until;
using testing::SettingsFixture;

class CapsuleCommandsTest : public ::testing::Test {
 protected:
  CapsuleCommandsTest() {
    // put() journals nothing, so each test starts with an empty journal. The bottom centre is at
    // 920 + 40 = 960 and 960 + 46 = 1006.
    window_.put({920, 960}, {80, 46});
    add_capsule_commands(table_, testing::fake_context(window_, slots_, journal_, settings_.source(), &loop_));
  }
  // Command handlers run on the event-loop thread, as in the program.
  CommandResult invoke(std::string_view name, const nlohmann::json& args) {
    return loop_.call([&] { return table_.invoke(name, args); });
  }
  // The sizes set so far, oldest first: "size 86x47" becomes "86x47".
  std::vector<std::string> sizes() const {
    std::vector<std::string> found;
    for (const auto& entry : journal_.entries()) {
      if (entry.starts_with("size ")) found.push_back(entry.substr(5));
    }
    return found;
  }

  Journal journal_;
  FakeCapsuleWindow window_{journal_};
  ShellSlots slots_;
  SettingsFixture settings_;
  CommandTable table_;
  testing::FakeEventLoop loop_;  // last: it stops before what its timers point into goes away
};

TEST_F(CapsuleCommandsTest, AnAnimationEasesInEighteenFramesAndEndsAtTheTargetWithTheBottomCentreFixed) {
  ASSERT_TRUE(invoke("animate_resize_window", {{"width", 120}, {"height", 50}, {"durationMs", 300}}));
  // Eighteen frames and one closing placement at the target make 19, which is why the last two
  // sizes are equal.
  ASSERT_TRUE(wait_until([&] { return sizes().size() == 19; }));
  const auto frames = sizes();
  // In numbers, the width is 80 + 40 x 0.158 = 86.3 and the height 46 + 4 x 0.158 = 46.6, both
  // rounded.
  EXPECT_EQ(frames.front(), "86x47");  // 1 - (17/18)^3 of the way, 16 % at once: ease-out starts fast
  EXPECT_EQ(frames[17], "120x50");
  EXPECT_EQ(frames.back(), "120x50");
  // The bottom centre stays at 960, 1006: 960 - 120 / 2 = 900, and below, 1006 - 50 = 956.
  EXPECT_EQ(window_.position().x, 900);
  EXPECT_EQ(window_.position().y, 956);
  EXPECT_EQ(slots_.resize_generation, 1U);
}

TEST_F(CapsuleCommandsTest, ANewerAnimationStopsTheOlderOneAtItsNextFrame) {
  ASSERT_TRUE(invoke("animate_resize_window", {{"width", 320}, {"height", 460}, {"durationMs", 3000}}));
  ASSERT_TRUE(wait_until([&] { return sizes().size() >= 3; }));
  ASSERT_TRUE(invoke("animate_resize_window", {{"width", 96}, {"height", 60}, {"durationMs", 100}}));
  ASSERT_TRUE(wait_until([&] { return sizes().back() == "96x60"; }));
  // Leaves the older animation time to set another size, which would then replace 96x60 as the
  // last entry.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(sizes().back(), "96x60");
  EXPECT_LT(sizes().size(), 30U);
}

TEST_F(CapsuleCommandsTest, AnimatingToTheCurrentSizePlacesAtOnceWithoutAThread) {
  // 80.3 rounds to the present width of 80, so there is nothing to animate. The single size is
  // there as soon as the command answers, and the generation is not raised.
  ASSERT_TRUE(invoke("animate_resize_window", {{"width", 80.3}, {"height", 46}, {"durationMs", 300}}));
  EXPECT_EQ(sizes(), std::vector<std::string>{"80x46"});
  EXPECT_EQ(slots_.resize_generation, 0U);
}

TEST_F(CapsuleCommandsTest, TheCommandsCheckTheirArgumentsBeforeTheWindowMoves) {
  // A width given as text, a negative duration and a fractional one are each refused before any
  // call reaches the window.
  for (const auto& [name, args] : std::vector<std::pair<const char*, nlohmann::json>>{
           {"resize_window", {{"width", "80"}, {"height", 46}}},
           {"animate_resize_window", {{"width", 80}, {"height", 46}, {"durationMs", -1}}},
           {"animate_resize_window", {{"width", 80}, {"height", 46}, {"durationMs", 1.5}}}}) {
    EXPECT_FALSE(invoke(name, args)) << name << " " << args.dump();
  }
  EXPECT_TRUE(journal_.entries().empty());
}

TEST_F(CapsuleCommandsTest, FocusModalMakesTheWindowActivatingAndBackWithTheModalFlag) {
  ASSERT_TRUE(invoke("focus_modal_on", {}));
  EXPECT_TRUE(slots_.modal);
  EXPECT_TRUE(window_.activating());
  // Focus comes last, so the window was already made activating when it was asked to take it.
  EXPECT_EQ(journal_.entries().back(), "focus");
  ASSERT_TRUE(invoke("focus_modal_off", {}));
  EXPECT_FALSE(slots_.modal);
  EXPECT_FALSE(window_.activating());
}

TEST(TopmostWatchdog, ReassertsEveryHalfSecondExceptWhileModal) {
  // The watchdog runs for the life of the process, so its window and slots must too.
  static Journal journal;
  static FakeCapsuleWindow window(journal);
  static ShellSlots slots;
  static testing::FakeEventLoop loop;
  // Set before the watchdog starts, so that no early tick can reach the window.
  slots.modal = true;
  loop.call([] {
    start_topmost_watchdog(testing::fake_context(window, slots, journal, [] { return nullptr; }, &loop));
  });
  // Long enough for two half-second ticks, both of which must leave the window alone.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_TRUE(journal.entries().empty());
  // Changed on the loop's thread, where the watchdog's timers run, so the flag is not written
  // while a tick reads it.
  loop.call([] { slots.modal = false; });
  EXPECT_TRUE(wait_until([&] { return !journal.entries().empty(); }));
  EXPECT_EQ(journal.entries().front(), "topmost");
}

}  // namespace
}  // namespace murmelo::shell
