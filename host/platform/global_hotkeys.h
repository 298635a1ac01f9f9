// System-wide hotkeys: one press event when the combination goes down and one release event when its key comes
// up, however long it is held and whatever the key repeat does. A backend grabs the combination, feeds each firing
// to HotkeyHolds, tells it when keys come up where the system reports that, and answers its questions about the
// key state.
#pragma once

#include <functional>
#include <memory>

#include "base/result.h"
#include "core/hotkey_holds.h"
#include "core/hotkey_text.h"

namespace murmelo::platform {

// Called on the event-loop thread; the holds are decided by core/hotkey_holds.h above the backend.
using HotkeyCallback = std::function<void(const Hotkey& hotkey, HotkeyTransition transition)>;

// What a hotkey is for: a desktop that lists the program's shortcuts (the GlobalShortcuts portal) names each.
enum class HotkeyRole { kDictation, kLearnCorrection };

class GlobalHotkeys {
 public:
  virtual ~GlobalHotkeys() = default;
  // An error text when the combination cannot be had, for example because another program holds it.
  virtual Status register_hotkey(const Hotkey& hotkey, HotkeyRole role) = 0;
  // Releases every combination registered here.
  virtual Status unregister_all() = 0;
};

// Event-loop thread, after init_ui.
Result<std::unique_ptr<GlobalHotkeys>> create_global_hotkeys(HotkeyCallback callback);

}  // namespace murmelo::platform
