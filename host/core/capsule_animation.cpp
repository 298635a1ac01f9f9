#include "core/capsule_animation.h"

#include <algorithm>
#include <cmath>

namespace murmelo {
namespace {

constexpr double kSameSizeTolerance = 0.5;

double ease_out_cubic(double t) {
  const double rest = 1 - t;
  return 1 - rest * rest * rest;
}

}  // namespace

LogicalSize CapsuleAnimation::frame_size(std::uint64_t frame) const {
  if (frame > steps) return target;
  const double eased = ease_out_cubic(static_cast<double>(frame) / static_cast<double>(steps));
  return {start.width + (target.width - start.width) * eased, start.height + (target.height - start.height) * eased};
}

std::optional<CapsuleAnimation> plan_capsule_animation(std::optional<LogicalSize> current, LogicalSize target,
                                                       std::uint64_t duration_ms) {
  const LogicalSize start = current.value_or(target);
  if (std::fabs(start.width - target.width) < kSameSizeTolerance &&
      std::fabs(start.height - target.height) < kSameSizeTolerance) {
    return std::nullopt;
  }
  return CapsuleAnimation{start, target, std::max(duration_ms, kCapsuleFrameIntervalMs) / kCapsuleFrameIntervalMs};
}

}  // namespace murmelo
