/*
 * Checks the plan for resizing the capsule: plan_capsule_animation takes the current size, the
 * target and a duration, and gives a plan or nothing. Frames are numbered from 1 to frame_count(),
 * and frame_size gives the size for each. The caller passes that size to place_capsule, which
 * keeps the bottom centre in place while the window grows or shrinks. No plan means the target is
 * placed at once.
 */
#include "core/capsule_animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace murmelo {
namespace {

const CapsuleMonitor kFullHd{{1920, 1080}, LogicalRect{0, 0, 1920, 1040}};

TEST(CapsuleAnimation, StepCountIsTheDurationInWhole16MsFramesAtLeastOne) {
  const struct {
    std::uint64_t duration_ms;
    std::uint64_t steps;
  } cases[] = {{300, 18}, {0, 1}, {16, 1}, {31, 1}, {32, 2}, {47, 2}, {1000, 62}};
  // The division by 16 drops the remainder: 300 / 16 gives 18 steps and 47 / 16 gives 2, while 0
  // is raised to 1. One more frame follows the steps.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.duration_ms);
    const auto plan = plan_capsule_animation(kCapsuleIdleSize, {120, 50}, c.duration_ms);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->steps, c.steps);
    EXPECT_EQ(plan->frame_count(), c.steps + 1);
  }
}

TEST(CapsuleAnimation, GrowsWithEaseOutAndKeepsTheBottomCentreFixed) {
  const auto plan = plan_capsule_animation(kCapsuleIdleSize, {120, 50}, 300);
  ASSERT_TRUE(plan.has_value());

  const LogicalSize first = plan->frame_size(1);
  // Cubic ease-out at step 1 of 18: 1 - (17/18)^3 is about 0.158, so the width is already about
  // 86.3 of the way from 80 to 120.
  const double eased = 1 - std::pow(17.0 / 18.0, 3);
  EXPECT_DOUBLE_EQ(first.width, 80 + 40 * eased);
  EXPECT_DOUBLE_EQ(first.height, 46 + 4 * eased);

  double previous_width = kCapsuleIdleSize.width;
  double previous_growth = std::numeric_limits<double>::infinity();
  for (std::uint64_t frame = 1; frame <= plan->frame_count(); ++frame) {
    SCOPED_TRACE(frame);
    const LogicalSize size = plan->frame_size(frame);
    EXPECT_GE(size.width, previous_width);
    EXPECT_LE(size.width - previous_width, previous_growth + 1e-9);  // ease-out: never speeds up
    previous_growth = size.width - previous_width;
    previous_width = size.width;
    const CapsulePlacement placed = place_capsule(std::nullopt, size, kFullHd);
    // Positions are rounded to whole pixels while sizes stay fractional, so the centre and the
    // bottom edge may be off by up to half a pixel.
    EXPECT_NEAR(placed.position.x + size.width / 2, 960, 0.5);
    EXPECT_NEAR(placed.position.y + size.height, 1006, 0.5);
  }

  const CapsulePlacement last = place_capsule(std::nullopt, plan->frame_size(plan->frame_count()), kFullHd);
  // 960 - 120 / 2 = 900 and 1006 - 50 = 956.
  EXPECT_DOUBLE_EQ(last.position.x, 900);
  EXPECT_DOUBLE_EQ(last.position.y, 956);
}

TEST(CapsuleAnimation, LastFrameIsExactlyTheTargetEvenWhenTheCurveIsNot) {
  const LogicalSize target{348.3, 488.7};
  const auto plan = plan_capsule_animation(LogicalSize{80.1, 46.1}, target, 500);
  ASSERT_TRUE(plan.has_value());
  const LogicalSize last = plan->frame_size(plan->frame_count());
  // Compared exactly on purpose: start + (target - start) can miss the target by a rounding error
  // with values like these, so the last frame has to be the target itself.
  EXPECT_EQ(last.width, target.width);
  EXPECT_EQ(last.height, target.height);
}

TEST(CapsuleAnimation, ShrinkingMovesEveryFrameTowardsTheTarget) {
  const auto plan = plan_capsule_animation(LogicalSize{348, 488}, kCapsuleIdleSize, 300);
  ASSERT_TRUE(plan.has_value());
  double previous_height = 488;
  for (std::uint64_t frame = 1; frame <= plan->frame_count(); ++frame) {
    const double height = plan->frame_size(frame).height;
    EXPECT_LE(height, previous_height);
    EXPECT_GE(height, kCapsuleIdleSize.height);
    previous_height = height;
  }
}

TEST(CapsuleAnimation, NothingToAnimateMeansPlacingAtOnce) {
  const struct {
    const char* name;
    std::optional<LogicalSize> current;
    bool animates;
  } cases[] = {
      {"already at the target", kCapsuleIdleSize, false},
      {"within half a pixel both ways", LogicalSize{80.4, 45.6}, false},
      {"half a pixel wider", LogicalSize{80.5, 46}, true},
      {"size unknown", std::nullopt, false},
  };
  // The threshold is half a pixel in either dimension and counts as a change when reached: 80.4 x
  // 45.6 is 0.4 away both ways and gives no plan, 80.5 is exactly 0.5 away and does.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plan_capsule_animation(c.current, kCapsuleIdleSize, 300).has_value(), c.animates);
  }
}

TEST(CapsuleAnimation, AbsurdDurationStaysAFiniteCurve) {
  const auto plan = plan_capsule_animation(kCapsuleIdleSize, {120, 50}, std::numeric_limits<std::uint64_t>::max());
  ASSERT_TRUE(plan.has_value());
  // Fails if adding the final frame to a huge step count wrapped round to a small number.
  EXPECT_GT(plan->frame_count(), plan->steps);
  const LogicalSize first = plan->frame_size(1);
  EXPECT_GE(first.width, 80);
  EXPECT_LT(first.width, 80.001);
}

}  // namespace
}  // namespace murmelo
