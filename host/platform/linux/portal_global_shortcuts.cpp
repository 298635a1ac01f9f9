#include "platform/portal_global_shortcuts.h"

namespace murmelo::platform {

Result<std::unique_ptr<GlobalHotkeys>> create_portal_global_shortcuts(HotkeyCallback) {
  return fail("the GlobalShortcuts portal is not supported yet");
}

}  // namespace murmelo::platform
