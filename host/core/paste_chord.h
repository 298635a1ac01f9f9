// The paste keystroke typed over the user's own keys. The hotkey's Ctrl and Shift are often still down a moment
// after a push-to-talk release, and a held Shift would turn Ctrl+V into Ctrl+Shift+V: the user's modifiers are
// waited for, and any still held then are lifted for the keystroke and pressed again after it. The backends offer
// only the primitives (platform/key_injection.h); the rule is the same on every system.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/result.h"
#include "core/paste_keys.h"

namespace murmelo {

using Pause = std::function<void(std::chrono::milliseconds)>;

// The keys a paste keystroke is made of, and the Enter some users want after it.
enum class ChordKey { kControl, kShift, kV, kInsert, kEnter };

class Keyboard {
 public:
  // A key as the backend numbers it (an X keycode, a Windows virtual-key code).
  using Key = std::uint32_t;
  virtual ~Keyboard() = default;
  // The key for `key`, or why it cannot be typed (no input facility, no such key in the keyboard map); the error
  // names the facility first ("XTest: ...").
  virtual Result<Key> key_for(ChordKey key) = 0;
  // The modifier keys held down now, the locks (Caps Lock, Num Lock) left out.
  virtual std::vector<Key> held_modifiers() = 0;
  virtual Status press(Key key) = 0;
  virtual Status release(Key key) = 0;
};

// How long the user's modifiers are waited for, polled every kModifierPoll.
inline constexpr std::chrono::milliseconds kModifierPatience{500};
inline constexpr std::chrono::milliseconds kModifierPoll{10};

// Types `keys`: its modifiers down, its key down and up, its modifiers up, after waiting through `pause` for the
// user's modifiers. When a modifier cannot be pressed nothing more is sent; otherwise every modifier pressed is
// released even when the key failed, and the user's lifted keys are pressed again.
Status type_paste_chord(Keyboard& keyboard, PasteKeys keys, const Pause& pause);

// Types Enter alone, by the same rule: a held Shift or Ctrl would make it another keystroke (a line break instead
// of sending, in a chat window).
Status type_enter(Keyboard& keyboard, const Pause& pause);

}  // namespace murmelo
