#include "core/capsule_geometry.h"

#include <cmath>
#include <limits>

namespace murmelo {
namespace {

// The default anchor leaves this much room between the capsule's bottom edge and the monitor's bottom.
constexpr double kDefaultAnchorBottomGap = 74;
constexpr double kWriteBackTolerance = 0.5;

bool usable_scale(double scale_factor) { return std::isfinite(scale_factor) && scale_factor > 0; }

// Restore's clamp: a range that is empty or not finite leaves the value alone.
double clamp_if_range(double value, double lo, double hi) {
  if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) return value;
  return std::fmin(std::fmax(value, lo), hi);
}

// Save's clamp: the lower limit wins over an upper limit below it.
double clamp_low_wins(double value, double lo, double hi) { return std::fmax(lo, std::fmin(value, hi)); }

double work_area_bottom(const CapsuleMonitor& monitor) {
  return monitor.work_area ? monitor.work_area->top + monitor.work_area->height : monitor.size.height;
}

template <typename Int>
Int round_into(double value) {
  if (std::isnan(value)) return 0;
  const double lo = static_cast<double>(std::numeric_limits<Int>::min());
  const double hi = static_cast<double>(std::numeric_limits<Int>::max());
  return static_cast<Int>(std::fmin(std::fmax(std::round(value), lo), hi));
}

}  // namespace

std::optional<CapsuleMonitor> logical_capsule_monitor(PhysicalSize size, std::optional<PhysicalRect> work_area,
                                                      double scale_factor) {
  if (!usable_scale(scale_factor)) return std::nullopt;
  CapsuleMonitor monitor{{size.width / scale_factor, size.height / scale_factor}, std::nullopt};
  if (work_area) {
    monitor.work_area = LogicalRect{work_area->x / scale_factor, work_area->y / scale_factor,
                                    work_area->width / scale_factor, work_area->height / scale_factor};
  }
  return monitor;
}

LogicalPoint default_capsule_anchor(LogicalSize monitor_size) {
  return {monitor_size.width / 2, monitor_size.height - kDefaultAnchorBottomGap};
}

std::optional<RestoredAnchor> restore_capsule_anchor(LogicalPoint stored, std::optional<LogicalRect> work_area) {
  if (!std::isfinite(stored.x) || !std::isfinite(stored.y)) return std::nullopt;
  if (!work_area) return RestoredAnchor{stored, false};
  const LogicalPoint clamped{clamp_if_range(stored.x, work_area->left, work_area->left + work_area->width),
                             clamp_if_range(stored.y, 0, work_area->top + work_area->height)};
  const bool moved = std::fabs(clamped.x - stored.x) > kWriteBackTolerance ||
                     std::fabs(clamped.y - stored.y) > kWriteBackTolerance;
  return RestoredAnchor{clamped, moved};
}

CapsulePlacement place_capsule(std::optional<LogicalPoint> anchor, LogicalSize size, const CapsuleMonitor& monitor) {
  const LogicalPoint at = anchor.value_or(default_capsule_anchor(monitor.size));
  const double x = std::round(at.x - size.width / 2);
  const double y = std::round(at.y - size.height);
  // Both lower limits are 0, not the monitor's origin.
  const double max_x = std::fmax(monitor.size.width - size.width, 0);
  const double max_y = std::fmax(work_area_bottom(monitor) - size.height, 0);
  return {{std::fmin(max_x, std::fmax(x, 0)), std::fmin(max_y, std::fmax(y, 0))}, size};
}

std::optional<LogicalPoint> anchor_from_window(PhysicalPoint outer_position, PhysicalSize inner_size,
                                               double scale_factor, const CapsuleMonitor& monitor) {
  if (!usable_scale(scale_factor)) return std::nullopt;
  const double half = inner_size.width / scale_factor / 2;
  const double height = inner_size.height / scale_factor;
  return LogicalPoint{
      clamp_low_wins(outer_position.x / scale_factor + half, half, monitor.size.width - half),
      clamp_low_wins(outer_position.y / scale_factor + height, height, work_area_bottom(monitor)),
  };
}

std::optional<LogicalSize> to_logical(PhysicalSize size, double scale_factor) {
  if (!usable_scale(scale_factor)) return std::nullopt;
  return LogicalSize{size.width / scale_factor, size.height / scale_factor};
}

PhysicalPoint to_physical(LogicalPoint point, double scale_factor) {
  return {round_into<std::int32_t>(point.x * scale_factor), round_into<std::int32_t>(point.y * scale_factor)};
}

PhysicalSize to_physical(LogicalSize size, double scale_factor) {
  return {round_into<std::uint32_t>(size.width * scale_factor), round_into<std::uint32_t>(size.height * scale_factor)};
}

}  // namespace murmelo
