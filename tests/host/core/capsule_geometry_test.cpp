/*
 * Checks the arithmetic between the capsule's anchor, which is the bottom centre of its window,
 * and the window's top-left corner. place_capsule goes from anchor to corner, anchor_from_window
 * goes back when a dragged window is saved, and restore_capsule_anchor pulls a stored anchor into
 * the present work area before it is placed. These work in logical pixels, so physical values are
 * divided by the scale factor first and multiplied by it again at the end.
 */
#include "core/capsule_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace murmelo {
namespace {

// A 1920 x 1080 monitor at scale 1 with a 40-pixel taskbar at the bottom.
const CapsuleMonitor kFullHd{{1920, 1080}, LogicalRect{0, 0, 1920, 1040}};

void expect_point(LogicalPoint actual, double x, double y) {
  EXPECT_DOUBLE_EQ(actual.x, x);
  EXPECT_DOUBLE_EQ(actual.y, y);
}

TEST(CapsulePlacement, IdleCapsuleWithoutAnchorSitsAboveTheTaskbar) {
  // Without an anchor the capsule is centred: (1920 - 80) / 2 = 920, and its top is 1006 - 46 =
  // 960.
  const CapsulePlacement placed = place_capsule(std::nullopt, kCapsuleIdleSize, kFullHd);
  expect_point(placed.position, 920, 960);  // bottom edge at 1006 = 1080 - 74
  EXPECT_DOUBLE_EQ(placed.size.width, 80);
  EXPECT_DOUBLE_EQ(placed.size.height, 46);
}

TEST(CapsulePlacement, ClampsWithinTheMonitorAndAboveTheWorkAreaBottom) {
  const CapsuleMonitor no_work_area{{1920, 1080}, std::nullopt};
  const struct {
    const char* name;
    LogicalPoint anchor;
    LogicalSize size;
    // Held by reference, so both monitors must outlive the table.
    const CapsuleMonitor& monitor;
    double x;
    double y;
  } cases[] = {
      {"inside: bottom centre at the anchor", {500, 600}, {80, 46}, kFullHd, 460, 554},
      {"halves round away from zero", {100.5, 500.5}, {80, 46}, kFullHd, 61, 455},
      {"fractional size rounds the position only", {500, 600}, {80.6, 46.2}, kFullHd, 460, 554},
      {"past the left edge", {10, 600}, {80, 46}, kFullHd, 0, 554},
      {"past the right edge", {1915, 600}, {80, 46}, kFullHd, 1840, 554},
      {"above the top", {500, 20}, {80, 46}, kFullHd, 460, 0},
      {"into the taskbar", {500, 1070}, {80, 46}, kFullHd, 460, 994},
      {"without a work area the monitor bottom counts", {500, 1070}, {80, 46}, no_work_area, 460, 1024},
      {"wider than the monitor", {960, 600}, {2000, 46}, kFullHd, 0, 554},
      {"taller than the work area", {960, 600}, {80, 1100}, kFullHd, 920, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The corner is the anchor minus half the width and the full height, rounded, then clamped:
    // (500, 600) gives 500 - 40 = 460 and 600 - 46 = 554, and 100.5 - 40 = 60.5 rounds to 61. The
    // largest top is 1040 - 46 = 994. When the capsule is larger than the space that limit is
    // negative, and 0 wins, so the left and top edges stay visible.
    expect_point(place_capsule(c.anchor, c.size, c.monitor).position, c.x, c.y);
  }
}

TEST(CapsuleAnchorRestore, FarAwayAnchorIsClampedWrittenBackAndPlacedOnScreen) {
  const auto restored = restore_capsule_anchor({5000, 5000}, kFullHd.work_area);
  ASSERT_TRUE(restored.has_value());
  expect_point(restored->anchor, 1920, 1040);
  EXPECT_TRUE(restored->write_back);
  // The restored anchor lies on the corner of the work area, so placing still has to move the
  // window inside: x becomes 1920 - 80 = 1840.
  expect_point(place_capsule(restored->anchor, kCapsuleIdleSize, kFullHd).position, 1840, 994);
}

TEST(CapsuleAnchorRestore, ClampsIntoTheWorkAreaAndWritesBackOnlyRealMoves) {
  // Its x range is 1920 to 1920 + 1280 = 3200, so an anchor at x = 100 moves to 1920.
  const LogicalRect second_monitor{1920, 0, 1280, 984};
  const struct {
    const char* name;
    LogicalPoint stored;
    std::optional<LogicalRect> work_area;
    double x;
    double y;
    bool write_back;
  } cases[] = {
      {"inside stays", {700, 900}, kFullHd.work_area, 700, 900, false},
      {"moved by half a pixel or less is not written", {1920.5, 1040.4}, kFullHd.work_area, 1920, 1040, false},
      {"left of the work area", {-30, 900}, kFullHd.work_area, 0, 900, true},
      {"above the top is clamped to 0 only", {700, -5}, kFullHd.work_area, 700, 0, true},
      {"x follows the work area's own left edge", {100, 900}, second_monitor, 1920, 900, true},
      {"no monitor known: kept as stored", {5000, -5000}, std::nullopt, 5000, -5000, false},
      {"work-area bottom above 0: y kept", {700, 900}, LogicalRect{0, -2000, 1920, 1000}, 700, 900, false},
      {"negative work-area width: x kept", {5000, 900}, LogicalRect{0, 0, -10, 1040}, 5000, 900, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An axis whose range is upside down is left alone: a work area from -2000 with height 1000
    // ends at -1000, above the lower limit 0, so y stays 900. Writing back needs a move of more
    // than half a pixel: 1920.5 to 1920 is not written, -30 to 0 is.
    const auto restored = restore_capsule_anchor(c.stored, c.work_area);
    ASSERT_TRUE(restored.has_value());
    expect_point(restored->anchor, c.x, c.y);
    EXPECT_EQ(restored->write_back, c.write_back);
  }
}

TEST(CapsuleAnchorRestore, NonFiniteStoredValueIsNoAnchor) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // One bad coordinate is enough to drop the anchor, with or without a work area, so the caller
  // falls back to the default place.
  EXPECT_FALSE(restore_capsule_anchor({kInf, 500}, kFullHd.work_area).has_value());
  EXPECT_FALSE(restore_capsule_anchor({500, std::nan("")}, std::nullopt).has_value());
}

TEST(CapsuleSavePosition, AnchorIsTheBottomCentreKeptOnTheMonitor) {
  const struct {
    const char* name;
    PhysicalPoint position;
    PhysicalSize size;
    double scale;
    double x;
    double y;
  } cases[] = {
      {"dragged inside", {100, 200}, {80, 46}, 1, 140, 246},
      {"scale 2 gives the same logical anchor", {200, 400}, {160, 92}, 2, 140, 246},
      {"scale 1.25", {125, 250}, {100, 58}, 1.25, 140, 246.4},
      {"past the right edge", {1900, 200}, {80, 46}, 1, 1880, 246},
      {"past the left edge", {-500, 200}, {80, 46}, 1, 40, 246},
      {"into the taskbar", {100, 1030}, {80, 46}, 1, 140, 1040},
      {"above the top", {100, -100}, {80, 46}, 1, 140, 46},
      {"wider than the monitor: left edge at 0", {300, 200}, {2000, 46}, 1, 1000, 246},
      {"taller than the work area: top edge at 0", {100, 200}, {80, 1100}, 1, 140, 1100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // At scale 1.25 the window at (125, 250) sized 100 x 58 is (100, 200) sized 80 x 46.4, so the
    // anchor is (100 + 40, 200 + 46.4) = (140, 246.4). Clamping applies to the window before the
    // anchor is taken: x = 1900 becomes 1840 and gives 1880.
    const auto anchor = anchor_from_window(c.position, c.size, c.scale, kFullHd);
    ASSERT_TRUE(anchor.has_value());
    expect_point(*anchor, c.x, c.y);
  }
}

TEST(CapsuleSavePosition, SavedAnchorPlacesTheWindowWhereItWas) {
  const struct {
    PhysicalPoint position;
    PhysicalSize size;
  } windows[] = {{{100, 200}, {80, 46}}, {{1500, 700}, {348, 488}}, {{0, 0}, {120, 50}}, {{300, 0}, {2000, 1100}}};
  for (const auto& w : windows) {
    const auto anchor = anchor_from_window(w.position, w.size, 1, kFullHd);
    ASSERT_TRUE(anchor.has_value());
    const LogicalSize size{static_cast<double>(w.size.width), static_cast<double>(w.size.height)};
    const LogicalPoint placed = place_capsule(anchor, size, kFullHd).position;
    // A window that fits comes back unchanged; the others come back clamped. The one at (1500,
    // 700) is 488 high, so its top returns as 1040 - 488 = 552, and the one 2000 wide returns at x
    // = 0.
    EXPECT_DOUBLE_EQ(placed.x, std::fmin(w.position.x, std::fmax(1920 - size.width, 0)));
    EXPECT_DOUBLE_EQ(placed.y, std::fmin(w.position.y, std::fmax(1040 - size.height, 0)));
  }
}

TEST(CapsuleUnits, PhysicalMonitorAtScaleTwoPlacesLikeFullHd) {
  // Halving gives 1920 x 1080 with the work area ending at 2080 / 2 = 1040, the same as kFullHd.
  const auto monitor = logical_capsule_monitor({3840, 2160}, PhysicalRect{0, 0, 3840, 2080}, 2);
  ASSERT_TRUE(monitor.has_value());
  const CapsulePlacement placed = place_capsule(std::nullopt, kCapsuleIdleSize, *monitor);
  expect_point(placed.position, 920, 960);
  const PhysicalPoint physical = to_physical(placed.position, 2);
  EXPECT_EQ(physical.x, 1840);
  EXPECT_EQ(physical.y, 1920);
  const PhysicalSize size = to_physical(placed.size, 1.5);
  EXPECT_EQ(size.width, 120u);
  EXPECT_EQ(size.height, 69u);
}

TEST(CapsuleUnits, UnusableScaleFactorGivesNothingToPlaceOrSave) {
  // NaN needs its own check, since every ordered comparison with it is false and a test such as
  // scale <= 0 lets it through.
  for (double scale : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(scale);
    EXPECT_FALSE(logical_capsule_monitor({1920, 1080}, std::nullopt, scale).has_value());
    EXPECT_FALSE(anchor_from_window({100, 200}, {80, 46}, scale, kFullHd).has_value());
    EXPECT_FALSE(to_logical({80, 46}, scale).has_value());
  }
}

TEST(CapsuleUnits, PhysicalValuesStayWithinTheirIntegerTypes) {
  // Converting a double that does not fit into an integer is undefined behaviour in C++, so points
  // saturate at the int32 limits, and a negative or NaN size becomes 0.
  const PhysicalPoint far = to_physical(LogicalPoint{1e12, -1e12}, 1);
  EXPECT_EQ(far.x, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(far.y, std::numeric_limits<std::int32_t>::min());
  const PhysicalSize odd = to_physical(LogicalSize{-5, std::nan("")}, 1);
  EXPECT_EQ(odd.width, 0u);
  EXPECT_EQ(odd.height, 0u);
}

}  // namespace
}  // namespace murmelo
