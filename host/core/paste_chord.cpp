/*
 * Types a short key combination through the Keyboard primitives while the user may still be
 * holding modifiers. A request becomes a Chord, its keys are looked up, the user's modifiers are
 * waited for or lifted, and only then are the keys sent. Pasting and Enter share this one path.
 */
#include "core/paste_chord.h"

namespace murmelo {
namespace {

struct Chord {
  std::vector<ChordKey> modifiers;
  ChordKey key;
};

Chord chord_of(PasteKeys keys) {
  switch (keys) {
    case PasteKeys::kCtrlShiftV: return {{ChordKey::kControl, ChordKey::kShift}, ChordKey::kV};
    case PasteKeys::kShiftInsert: return {{ChordKey::kShift}, ChordKey::kInsert};
    case PasteKeys::kCtrlV: break;
  }
  return {{ChordKey::kControl}, ChordKey::kV};
}

// The user's modifiers still down once they came up or the patience ran out.
std::vector<Keyboard::Key> wait_for_modifiers_up(Keyboard& keyboard, const Pause& pause) {
  // Counts only the pauses asked for, not the time spent in the keyboard calls. With 500 ms
  // patience and 10 ms polls that is at most 50 pauses and 51 queries.
  std::chrono::milliseconds waited{0};
  for (;;) {
    auto down = keyboard.held_modifiers();
    if (down.empty() || waited >= kModifierPatience) return down;
    pause(kModifierPoll);
    waited += kModifierPoll;
  }
}

// `pressed` counts the modifiers that really went down, so the loop at the end releases exactly
// those, last pressed first. The first failure is the one returned; later ones do not replace it.
Status type_keys(Keyboard& keyboard, const std::vector<Keyboard::Key>& modifiers, Keyboard::Key key) {
  size_t pressed = 0;
  Status first_failure = done();
  for (; pressed < modifiers.size(); ++pressed) {
    if (auto down = keyboard.press(modifiers[pressed]); !down) {
      first_failure = down;
      break;
    }
  }
  if (first_failure) {
    if (auto down = keyboard.press(key); !down) first_failure = down;
    // Released even when the press reported a failure, so the key is not left down if the press
    // took effect after all.
    if (auto up = keyboard.release(key); !up && first_failure) first_failure = up;
  }
  while (pressed > 0) {
    if (auto up = keyboard.release(modifiers[--pressed]); !up && first_failure) first_failure = up;
  }
  return first_failure;
}

Status type_chord(Keyboard& keyboard, const Chord& chord, const Pause& pause) {
  std::vector<Keyboard::Key> modifiers;
  for (ChordKey modifier : chord.modifiers) {
    auto found = keyboard.key_for(modifier);
    if (!found) return fail(found.error());
    modifiers.push_back(found.value());
  }
  // Every key is looked up before anything is released or pressed, so a missing key leaves the
  // user's keyboard state untouched.
  auto key = keyboard.key_for(chord.key);
  if (!key) return fail(key.error());

  const auto still_held = wait_for_modifiers_up(keyboard, pause);
  for (Keyboard::Key held : still_held) (void)keyboard.release(held);
  Status typed = type_keys(keyboard, modifiers, key.value());
  // The user's keys go back to the state the user holds them in.
  for (Keyboard::Key held : still_held) (void)keyboard.press(held);
  return typed;
}

}  // namespace

Status type_paste_chord(Keyboard& keyboard, PasteKeys keys, const Pause& pause) {
  return type_chord(keyboard, chord_of(keys), pause);
}

Status type_enter(Keyboard& keyboard, const Pause& pause) { return type_chord(keyboard, {{}, ChordKey::kEnter}, pause); }

}  // namespace murmelo
