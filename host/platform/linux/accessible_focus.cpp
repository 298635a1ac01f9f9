#include "platform/linux/accessible_focus.h"

#include <atomic>

namespace murmelo::platform {
namespace {

std::atomic<ProcessId> focused{0};

}  // namespace

void publish_focused_process(ProcessId process) { focused = process; }

ProcessId focused_process() { return focused; }

}  // namespace murmelo::platform
