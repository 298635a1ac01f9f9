#include "shell/capsule_commands.h"

#include <chrono>
#include <thread>

#include "core/capsule_animation.h"
#include "shell/capsule_focus.h"
#include "shell/capsule_placement.h"

namespace murmelo::shell {
namespace {

const nlohmann::json kNull = nullptr;

void run_animation(ShellContext context, CapsuleAnimation animation, PlacementMonitor monitor,
                   std::uint64_t generation) {
  for (std::uint64_t frame = 1; frame <= animation.frame_count(); ++frame) {
    if (context.slots->resize_generation.load() != generation) return;
    const LogicalSize size = animation.frame_size(frame);
    // The frame is placed on the event-loop thread; a newer animation may have started meanwhile.
    context.post_to_ui([context, size, monitor, generation] {
      if (context.slots->resize_generation.load() == generation) place_by_anchor(context, size, monitor);
    });
    if (frame <= animation.steps) std::this_thread::sleep_for(std::chrono::milliseconds(kCapsuleFrameIntervalMs));
  }
}

}  // namespace

void resize_capsule(const ShellContext& context, LogicalSize size) {
  if (context.window == nullptr) return;
  if (auto monitor = placement_monitor(*context.window)) place_by_anchor(context, size, *monitor);
}

void animate_capsule(const ShellContext& context, LogicalSize size, std::uint64_t duration_ms) {
  if (context.window == nullptr) return;
  auto monitor = placement_monitor(*context.window);
  if (!monitor) return;
  std::optional<LogicalSize> current;
  if (auto inner = context.window->inner_size()) current = to_logical(*inner, monitor->scale_factor);
  auto animation = plan_capsule_animation(current, size, duration_ms);
  if (!animation) {
    place_by_anchor(context, size, *monitor);
    return;
  }
  const std::uint64_t generation = ++context.slots->resize_generation;
  std::thread(run_animation, context, *animation, *monitor, generation).detach();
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
