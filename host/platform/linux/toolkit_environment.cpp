#include "platform/linux/toolkit_environment.h"

#include <glib.h>

#include <utility>

namespace murmelo::platform {
namespace {

std::vector<std::string>& set_by_us() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

void set_toolkit_environment() {
  // Without these GTK loads GLX to choose GL visuals and WebKit prepares DMA-BUF buffers: some 3 MB of the UI
  // process's own memory for a view that composites nothing.
  std::vector<std::string> names;
  for (const auto& [name, value] : {std::pair{"GDK_GL", "disable"}, std::pair{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}}) {
    if (g_getenv(name) != nullptr) continue;
    g_setenv(name, value, TRUE);
    names.emplace_back(name);
  }
  set_by_us() = std::move(names);
}

const std::vector<std::string>& toolkit_only_variables() { return set_by_us(); }

}  // namespace murmelo::platform
