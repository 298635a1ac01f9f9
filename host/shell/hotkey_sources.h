// The source of the hotkeys for the path chosen at start-up: the window system's grab, the GlobalShortcuts
// portal, or, where no program may grab keys, the compositor's own bindings running `murmelo --dictate`.
#pragma once

#include <memory>

#include "base/result.h"
#include "core/desktop_paths.h"
#include "platform/global_hotkeys.h"

namespace murmelo::shell {

// Event-loop thread, after init_ui.
Result<std::unique_ptr<platform::GlobalHotkeys>> create_hotkey_source(HotkeyPath path,
                                                                      platform::HotkeyCallback callback);

}  // namespace murmelo::shell
