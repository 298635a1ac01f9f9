#include "shell/capsule_placement.h"

namespace murmelo::shell {
namespace {

constexpr char kAnchorXKey[] = "capsuleAnchorX";
constexpr char kAnchorYKey[] = "capsuleAnchorY";

void store_anchor(const ShellContext& context, LogicalPoint anchor) {
  auto store = context.store();
  if (!store) return;
  // Store failures leave the slot as it is; the next save writes the anchor again.
  (void)store->set_number(kAnchorXKey, anchor.x);
  (void)store->set_number(kAnchorYKey, anchor.y);
}

}  // namespace

std::optional<PlacementMonitor> placement_monitor(const platform::CapsuleWindow& window) {
  auto monitor = window.current_monitor();
  if (!monitor) return std::nullopt;
  auto logical = logical_capsule_monitor({monitor->bounds.width, monitor->bounds.height}, monitor->work_area,
                                         monitor->scale_factor);
  if (!logical) return std::nullopt;
  return PlacementMonitor{*logical, monitor->scale_factor};
}

void restore_anchor(const ShellContext& context) {
  auto store = context.store();
  if (!store) return;
  const auto x = store->get_number(kAnchorXKey);
  const auto y = store->get_number(kAnchorYKey);
  if (!x || !y) return;
  std::optional<LogicalRect> work_area;
  if (auto monitor = placement_monitor(context.window)) work_area = monitor->logical.work_area;
  auto restored = restore_capsule_anchor({*x, *y}, work_area);
  if (!restored) return;
  context.slots->capsule_anchor.set(restored->anchor);
  if (restored->write_back) store_anchor(context, restored->anchor);
}

void place_by_anchor(const ShellContext& context, LogicalSize size, const PlacementMonitor& monitor) {
  const CapsulePlacement placement = place_capsule(context.slots->capsule_anchor.get(), size, monitor.logical);
  (void)context.window.set_position(to_physical(placement.position, monitor.scale_factor));
  (void)context.window.set_size(to_physical(placement.size, monitor.scale_factor));
  context.window.apply_transparency_fix();
}

void place_idle(const ShellContext& context) {
  if (auto monitor = placement_monitor(context.window)) place_by_anchor(context, kCapsuleIdleSize, *monitor);
}

void save_capsule_position(const ShellContext& context) {
  auto monitor = placement_monitor(context.window);
  if (!monitor) return;
  const auto position = context.window.outer_position();
  const auto size = context.window.inner_size();
  if (!position || !size) return;
  auto anchor = anchor_from_window(*position, *size, monitor->scale_factor, monitor->logical);
  if (!anchor) return;
  context.slots->capsule_anchor.set(*anchor);
  store_anchor(context, *anchor);
}

}  // namespace murmelo::shell
