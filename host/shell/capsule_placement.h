// The capsule's place on the screen: the anchor restored from the settings, placement of a size by the anchor on
// the current monitor, and the anchor saved after the user has dragged the window.
#pragma once

#include <optional>

#include "core/capsule_geometry.h"
#include "shell/shell_context.h"

namespace murmelo::shell {

// The window's current monitor in logical pixels, with its scale factor; nothing without a window or monitor.
struct PlacementMonitor {
  CapsuleMonitor logical;
  double scale_factor = 1;
};
std::optional<PlacementMonitor> placement_monitor(const platform::CapsuleWindow& window);

// Start-up: the stored anchor, clamped into the current work area, into the anchor slot; written back when the clamp
// moved it by more than half a pixel.
void restore_anchor(const ShellContext& context);

// The window of `size` with its bottom centre at the anchor (the anchor slot is read now), then the transparency fix.
void place_by_anchor(const ShellContext& context, LogicalSize size, const PlacementMonitor& monitor);

// Start-up and second launch: the idle size by the anchor on the current monitor.
void place_idle(const ShellContext& context);

// After a drag: the anchor of the window where it stands now, into the slot and the settings.
void save_capsule_position(const ShellContext& context);

}  // namespace murmelo::shell
