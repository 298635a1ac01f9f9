// The page's own operations on its window (window.hide, window.outerPosition, ...), all in physical pixels. They
// run through the same argument checks as the host commands but live in a table of their own, so that the page
// cannot reach them with invoke().
#pragma once

#include "core/command_table.h"
#include "platform/capsule_window.h"

namespace murmelo::shell {

void add_window_operations(CommandTable& operations, platform::CapsuleWindow& window);

// {position: {x, y}, size: {width, height}, workArea: {position, size}, scaleFactor}, physical pixels.
nlohmann::json monitor_json(const platform::MonitorInfo& monitor);

}  // namespace murmelo::shell
