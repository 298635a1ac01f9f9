#include "shell/window_operations.h"

#include <cmath>
#include <limits>

namespace murmelo::shell {
namespace {

const nlohmann::json kNull = nullptr;

nlohmann::json position_json(std::int32_t x, std::int32_t y) { return {{"x", x}, {"y", y}}; }
nlohmann::json size_json(std::uint32_t width, std::uint32_t height) { return {{"height", height}, {"width", width}}; }

nlohmann::json optional_monitor(const std::optional<platform::MonitorInfo>& monitor) {
  return monitor ? monitor_json(*monitor) : kNull;
}

std::int32_t pixel(double value) {
  const double limit = static_cast<double>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(std::fmax(-limit, std::fmin(limit, std::round(value))));
}

}  // namespace

nlohmann::json monitor_json(const platform::MonitorInfo& monitor) {
  const PhysicalRect work = monitor.work_area.value_or(monitor.bounds);
  return {{"position", position_json(monitor.bounds.x, monitor.bounds.y)},
          {"scaleFactor", monitor.scale_factor},
          {"size", size_json(monitor.bounds.width, monitor.bounds.height)},
          {"workArea", {{"position", position_json(work.x, work.y)}, {"size", size_json(work.width, work.height)}}}};
}

void add_window_operations(CommandTable& operations, platform::CapsuleWindow& window) {
  platform::CapsuleWindow* w = &window;
  operations.add("hide", {}, [w](const CommandArgs&) -> CommandResult {
    w->hide();
    return kNull;
  });
  operations.add("show", {}, [w](const CommandArgs&) -> CommandResult {
    w->show();
    return kNull;
  });
  operations.add("setFocus", {}, [w](const CommandArgs&) -> CommandResult {
    auto focused = w->set_focus();
    if (!focused) return fail(focused.error());
    return kNull;
  });
  operations.add("scaleFactor", {}, [w](const CommandArgs&) -> CommandResult { return nlohmann::json(w->scale_factor()); });
  operations.add("outerPosition", {}, [w](const CommandArgs&) -> CommandResult {
    auto position = w->outer_position();
    if (!position) return fail("window: the position is unknown");
    return position_json(position->x, position->y);
  });
  operations.add("outerSize", {}, [w](const CommandArgs&) -> CommandResult {
    auto size = w->outer_size();
    if (!size) return fail("window: the size is unknown");
    return size_json(size->width, size->height);
  });
  operations.add("innerSize", {}, [w](const CommandArgs&) -> CommandResult {
    auto size = w->inner_size();
    if (!size) return fail("window: the size is unknown");
    return size_json(size->width, size->height);
  });
  operations.add("setPosition", {{"x", ArgType::kNumber}, {"y", ArgType::kNumber}},
                 [w](const CommandArgs& args) -> CommandResult {
                   auto moved = w->set_position({pixel(args.number("x")), pixel(args.number("y"))});
                   if (!moved) return fail(moved.error());
                   return kNull;
                 });
  operations.add("currentMonitor", {},
                 [w](const CommandArgs&) -> CommandResult { return optional_monitor(w->current_monitor()); });
  operations.add("primaryMonitor", {},
                 [w](const CommandArgs&) -> CommandResult { return optional_monitor(w->primary_monitor()); });
}

}  // namespace murmelo::shell
