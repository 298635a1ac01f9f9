#include "platform/portal_global_shortcuts.h"

namespace murmelo::platform {

// Windows has no desktop portals: RegisterHotKey serves every session.
Result<std::unique_ptr<GlobalHotkeys>> create_portal_global_shortcuts(HotkeyCallback) {
  return fail("desktop portals exist only on Linux");
}

}  // namespace murmelo::platform
