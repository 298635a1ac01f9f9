// System-wide hotkeys: one press event when the combination goes down and one release event when its key comes
// up, however long it is held and whatever the key repeat does. A backend grabs the combination, feeds each firing
// to HotkeyHolds, tells it when keys come up where the system reports that, and answers its questions about the
// key state.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "core/hotkey_holds.h"
#include "core/hotkey_text.h"

namespace murmelo::platform {

// Called on the event-loop thread; the holds are decided by core/hotkey_holds.h above the backend.
using HotkeyCallback = std::function<void(const Hotkey& hotkey, HotkeyTransition transition)>;

// What a hotkey is for: a desktop that lists the program's shortcuts (the GlobalShortcuts portal) names each.
enum class HotkeyRole { kDictation, kLearnCorrection };

// How a desktop that binds the shortcuts itself describes them to the user, in the interface's language.
struct ShortcutDescriptions {
  std::string dictation;
  std::string learn_correction;
};

// What such a desktop made of the shortcuts: the triggers as it describes them to the user ("Ctrl+Shift+Space"),
// empty for a shortcut it left without one.
struct ShortcutBinding {
  enum class Outcome {
    kBound,      // the desktop answered with its triggers (also when the user changes them later)
    kDismissed,  // the user closed the desktop's dialog without binding
    kFailed,     // the desktop refused the request; `error` says how
  };
  Outcome outcome = Outcome::kFailed;
  std::string dictation_trigger;
  std::string learn_correction_trigger;
  std::string error;
};
// Called on the event-loop thread.
using ShortcutBindingCallback = std::function<void(const ShortcutBinding& binding)>;

class GlobalHotkeys {
 public:
  virtual ~GlobalHotkeys() = default;
  // An error text when the combination cannot be had, for example because another program holds it.
  virtual Status register_hotkey(const Hotkey& hotkey, HotkeyRole role) = 0;
  // Releases every combination registered here.
  virtual Status unregister_all() = 0;
  // A backend whose desktop binds the shortcuts itself, perhaps in a dialog of its own, binds nothing before it
  // has their descriptions, and reports each answer of the desktop to `bound`. The others need neither.
  virtual void describe(const ShortcutDescriptions&) {}
  virtual void report_binding_to(ShortcutBindingCallback) {}
};

// Event-loop thread, after init_ui.
Result<std::unique_ptr<GlobalHotkeys>> create_global_hotkeys(HotkeyCallback callback);

}  // namespace murmelo::platform
