// The frames of an animated capsule resize: an ease-out cubic from the current size to the target, one frame every
// 16 ms, then one frame with exactly the target size. Each frame's position comes from place_capsule, with the
// anchor read again for every frame.
#pragma once

#include <cstdint>
#include <optional>

#include "core/capsule_geometry.h"

namespace murmelo {

inline constexpr std::uint64_t kCapsuleFrameIntervalMs = 16;

struct CapsuleAnimation {
  LogicalSize start;
  LogicalSize target;
  std::uint64_t steps = 1;  // eased frames; 300 ms gives 18, anything up to 31 ms gives 1

  // The eased frames 1 to `steps`, then frame `steps + 1` with exactly the target size. The backend pauses
  // kCapsuleFrameIntervalMs after every eased frame.
  std::uint64_t frame_count() const { return steps + 1; }
  LogicalSize frame_size(std::uint64_t frame) const;
};

// No value when there is nothing to animate: the current size is within half a pixel of the target in both
// directions, or unknown (then the target counts as the current size). The caller then places the target at once.
std::optional<CapsuleAnimation> plan_capsule_animation(std::optional<LogicalSize> current, LogicalSize target,
                                                       std::uint64_t duration_ms);

}  // namespace murmelo
