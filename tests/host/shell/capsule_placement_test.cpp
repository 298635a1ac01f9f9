/*
 * Checks where the capsule is placed, using a fake window and a settings file. The anchor is the
 * capsule's bottom centre in logical pixels, while window positions are physical and name the top
 * left corner. restore_anchor() takes the anchor from the settings into the slots, placing and
 * resizing work from it, and save_capsule_position() derives it from the window again. The
 * contexts of a test share slots_, which carries the anchor from one call to the next.
 */
#include "shell/capsule_placement.h"

#include <gtest/gtest.h>

#include "shell/capsule_commands.h"
#include "shell/fake_capsule_window.h"
#include "shell/settings_fixture.h"

namespace murmelo::shell {
namespace {

using testing::FakeCapsuleWindow;
using testing::Journal;
using testing::SettingsFixture;

class CapsulePlacementTest : public ::testing::Test {
 protected:
  ShellContext context(SettingsFixture& settings) {
    return testing::fake_context(window_, slots_, journal_, settings.source());
  }
  void expect_at(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
    EXPECT_EQ(window_.position().x, x);
    EXPECT_EQ(window_.position().y, y);
    EXPECT_EQ(window_.size().width, width);
    EXPECT_EQ(window_.size().height, height);
  }

  Journal journal_;
  FakeCapsuleWindow window_{journal_};
  ShellSlots slots_;
};

TEST_F(CapsulePlacementTest, WithoutAStoredAnchorTheIdlePillSitsAboveTheTaskbarAndNothingIsStored) {
  SettingsFixture settings;
  restore_anchor(context(settings));
  place_idle(context(settings));
  // Centred on the 1920 pixel width: 960 - 40 = 920. The pill's bottom is at 960 + 46 = 1006, 34
  // pixels above the taskbar's edge at 1040.
  expect_at(920, 960, 80, 46);
  EXPECT_EQ(journal_.entries().back(), "transparency");
  EXPECT_EQ(settings.on_disk(), nullptr);
}

TEST_F(CapsulePlacementTest, AnAnchorOutsideTheScreenIsClampedWrittenBackAndUsed) {
  SettingsFixture settings(R"({"capsuleAnchorX": 5000, "capsuleAnchorY": 5000, "theme": "light"})");
  restore_anchor(context(settings));
  place_idle(context(settings));
  // The anchor is clamped to 1920, 1040. Centring there would put the left edge at 1880 and half
  // the pill off the screen, so it is moved to 1920 - 80 = 1840; the top is 1040 - 46 = 994. The
  // file keeps the clamped anchor, not the moved centre.
  expect_at(1840, 994, 80, 46);
  EXPECT_EQ(settings.on_disk(),
            nlohmann::json::parse(R"({"capsuleAnchorX": 1920.0, "capsuleAnchorY": 1040.0, "theme": "light"})"));
}

TEST_F(CapsulePlacementTest, AnAnchorThatIsNotTwoNumbersIsIgnored) {
  for (const char* file : {R"({"capsuleAnchorX": 100})", R"({"capsuleAnchorX": "100", "capsuleAnchorY": 200})",
                           R"({"capsuleAnchorX": 100, "capsuleAnchorY": null})", "[1, 2]"}) {
    SettingsFixture settings(file);
    // New slots for each file, so that an anchor accepted from one could not pass for the result
    // of the next.
    ShellSlots slots;
    restore_anchor(testing::fake_context(window_, slots, journal_, settings.source()));
    EXPECT_FALSE(slots.capsule_anchor.get()) << file;
  }
}

TEST_F(CapsulePlacementTest, AWindowDraggedToTheTopLeftSavesItsBottomCentre) {
  SettingsFixture settings;
  window_.put({100, 200}, {80, 46});
  save_capsule_position(context(settings));
  // 100 + 80 / 2 = 140 across and 200 + 46 = 246 down.
  EXPECT_EQ(settings.on_disk(), nlohmann::json::parse(R"({"capsuleAnchorX": 140.0, "capsuleAnchorY": 246.0})"));
  resize_capsule(context(settings), {120, 60});
  // The same bottom centre with the new size: 140 - 60 = 80 and 246 - 60 = 186.
  expect_at(80, 186, 120, 60);
}

TEST_F(CapsulePlacementTest, PhysicalPixelsFollowTheMonitorScale) {
  SettingsFixture settings;
  window_.monitor = platform::MonitorInfo{{0, 0, 3840, 2160}, PhysicalRect{0, 0, 3840, 2080}, 2};
  place_idle(context(settings));
  // At scale 2 the work area is 1920 x 1040 logical pixels, so the logical place is again 920, 960
  // with size 80 x 46, and each number is doubled for the window.
  expect_at(1840, 1920, 160, 92);
  window_.put({200, 400}, {160, 92});
  save_capsule_position(context(settings));
  // Saving halves the physical values: (200 + 80) / 2 = 140 and (400 + 92) / 2 = 246, so the
  // stored anchor does not depend on the scale.
  EXPECT_EQ(settings.on_disk(), nlohmann::json::parse(R"({"capsuleAnchorX": 140.0, "capsuleAnchorY": 246.0})"));
}

TEST_F(CapsulePlacementTest, WithoutAMonitorNothingMovesAndNothingIsSaved) {
  SettingsFixture settings;
  window_.monitor.reset();
  window_.put({100, 200}, {80, 46});
  place_idle(context(settings));
  resize_capsule(context(settings), {320, 460});
  save_capsule_position(context(settings));
  // put() leaves no entry, so an empty journal means that neither the position nor the size was
  // set.
  EXPECT_TRUE(journal_.entries().empty());
  EXPECT_EQ(settings.on_disk(), nullptr);
}

}  // namespace
}  // namespace murmelo::shell
