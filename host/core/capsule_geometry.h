// Where the capsule window goes. The capsule keeps its anchor, the middle of its bottom edge in logical pixels,
// fixed through every resize; these functions turn anchors into window positions and back, clamped to the
// current monitor. Logical pixels are physical pixels divided by the monitor's scale factor.
#pragma once

#include <cstdint>
#include <optional>

namespace murmelo {

struct LogicalPoint {
  double x = 0;
  double y = 0;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
};

struct LogicalRect {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};

struct PhysicalPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct PhysicalRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The window's current monitor as placement sees it: its size and, when known, its work area (the monitor minus
// the taskbar), both logical.
struct CapsuleMonitor {
  LogicalSize size;
  std::optional<LogicalRect> work_area;
};

inline constexpr LogicalSize kCapsuleIdleSize{80, 46};

// No value when the scale factor is not a positive finite number: such a monitor cannot be placed on.
std::optional<CapsuleMonitor> logical_capsule_monitor(PhysicalSize size, std::optional<PhysicalRect> work_area,
                                                      double scale_factor);

// Used while no anchor is known; never stored.
LogicalPoint default_capsule_anchor(LogicalSize monitor_size);

struct RestoredAnchor {
  LogicalPoint anchor;
  bool write_back = false;  // the clamp moved the stored anchor by more than half a pixel
};

// The anchor read back from the settings, clamped into the work area when one is known (x into its width, y
// between 0 and its bottom). No value for a non-finite coordinate. A clamp range that is empty (a work area with
// a negative width or a bottom above 0) leaves that coordinate as stored, so a bogus monitor reading never
// overwrites the user's saved place.
std::optional<RestoredAnchor> restore_capsule_anchor(LogicalPoint stored, std::optional<LogicalRect> work_area);

struct CapsulePlacement {
  LogicalPoint position;  // the window's top-left corner
  LogicalSize size;
};

// The window of `size` with its bottom centre at the anchor (or the default anchor), its position rounded to whole
// pixels with halves away from zero, then kept between 0 and the monitor's right edge and the work area's bottom.
CapsulePlacement place_capsule(std::optional<LogicalPoint> anchor, LogicalSize size, const CapsuleMonitor& monitor);

// The anchor of a window the user has dragged, from its physical outer position and inner size: kept within the
// monitor's width and above the work area's bottom. When the window does not fit (wider than the monitor, taller
// than the work area's bottom) the lower limit wins, which is where placement puts such a window anyway. No value
// for a scale factor that is not a positive finite number.
std::optional<LogicalPoint> anchor_from_window(PhysicalPoint outer_position, PhysicalSize inner_size,
                                               double scale_factor, const CapsuleMonitor& monitor);

// For backends whose window calls speak physical pixels. Logical sizes need a positive finite scale factor;
// physical values are rounded to the nearest pixel and kept within their integer type.
std::optional<LogicalSize> to_logical(PhysicalSize size, double scale_factor);
PhysicalPoint to_physical(LogicalPoint point, double scale_factor);
PhysicalSize to_physical(LogicalSize size, double scale_factor);

}  // namespace murmelo
