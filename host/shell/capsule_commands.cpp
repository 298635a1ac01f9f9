#include "shell/capsule_commands.h"

#include <chrono>

#include "core/capsule_animation.h"
#include "shell/capsule_focus.h"
#include "shell/capsule_placement.h"

namespace murmelo::shell {
namespace {

const nlohmann::json kNull = nullptr;

// One frame now and the next on a timer of the event loop; a newer animation started meanwhile ends this one.
void play_frame(const ShellContext& context, const CapsuleAnimation& animation, const PlacementMonitor& monitor,
                std::uint64_t generation, std::uint64_t frame) {
  if (context.slots->resize_generation != generation) return;
  place_by_anchor(context, animation.frame_size(frame), monitor);
  if (frame == animation.frame_count()) return;
  context.post_to_ui_after(std::chrono::milliseconds(kCapsuleFrameIntervalMs),
                           [context, animation, monitor, generation, frame] {
                             play_frame(context, animation, monitor, generation, frame + 1);
                           });
}

}  // namespace

void resize_capsule(const ShellContext& context, LogicalSize size) {
  if (auto monitor = placement_monitor(context.window)) place_by_anchor(context, size, *monitor);
}

void animate_capsule(const ShellContext& context, LogicalSize size, std::uint64_t duration_ms) {
  auto monitor = placement_monitor(context.window);
  if (!monitor) return;
  std::optional<LogicalSize> current;
  if (auto inner = context.window.inner_size()) current = to_logical(*inner, monitor->scale_factor);
  auto animation = plan_capsule_animation(current, size, duration_ms);
  if (!animation) {
    place_by_anchor(context, size, *monitor);
    return;
  }
  const std::uint64_t generation = ++context.slots->resize_generation;
  play_frame(context, *animation, *monitor, generation, 1);
}

void add_capsule_commands(CommandTable& table, const ShellContext& context) {
  table.add("resize_window", {{"width", ArgType::kNumber}, {"height", ArgType::kNumber}},
            [context](const CommandArgs& args) -> CommandResult {
              resize_capsule(context, {args.number("width"), args.number("height")});
              return kNull;
            });
  table.add("animate_resize_window",
            {{"width", ArgType::kNumber}, {"height", ArgType::kNumber}, {"durationMs", ArgType::kUnsigned}},
            [context](const CommandArgs& args) -> CommandResult {
              animate_capsule(context, {args.number("width"), args.number("height")},
                              args.unsigned_integer("durationMs"));
              return kNull;
            });
  table.add("save_capsule_position", {}, [context](const CommandArgs&) -> CommandResult {
    save_capsule_position(context);
    return kNull;
  });
  table.add("focus_modal_on", {}, [context](const CommandArgs&) -> CommandResult {
    focus_modal_on(context);
    return kNull;
  });
  table.add("focus_modal_off", {}, [context](const CommandArgs&) -> CommandResult {
    focus_modal_off(context);
    return kNull;
  });
}

}  // namespace murmelo::shell
