/*
 * Connects to the Wayland compositor just long enough to collect the names of the interfaces it
 * announces, then disconnects.
 */
#include "platform/linux/wayland_globals.h"

#include <wayland-client.h>

#include <memory>

namespace murmelo::platform {
namespace {

struct DisplayDisconnect {
  void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
struct RegistryDestroy {
  void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
};

// Two monitors announce wl_output twice; the set keeps one entry.
void on_global(void* names, wl_registry*, uint32_t, const char* interface, uint32_t) {
  static_cast<std::set<std::string>*>(names)->insert(interface);
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
constexpr wl_registry_listener kListener{on_global, on_global_remove};

}  // namespace

std::set<std::string> wayland_global_interfaces() {
  std::set<std::string> names;
  std::unique_ptr<wl_display, DisplayDisconnect> display(wl_display_connect(nullptr));
  if (!display) return names;
  // Declared after the display, so it is destroyed before the connection closes.
  std::unique_ptr<wl_registry, RegistryDestroy> registry(wl_display_get_registry(display.get()));
  if (!registry || wl_registry_add_listener(registry.get(), &kListener, &names) != 0) return names;
  // The listener runs only while events are dispatched; the roundtrip waits until the compositor
  // has answered everything sent so far. A failure drops a partial list.
  if (wl_display_roundtrip(display.get()) < 0) names.clear();
  return names;
}

}  // namespace murmelo::platform
