/*
 * Types paste chords and Enter on a fake keyboard that journals key events, with a pause callback
 * that adds up the waiting time instead of sleeping. The code under test polls the user's held
 * modifiers until they are gone or its patience ends, lifts those still held, types the chord and
 * presses the lifted ones again. The tests compare the journal, the keys down at the main key and
 * the total wait.
 */
#include "core/paste_chord.h"

#include <gtest/gtest.h>

#include <set>

namespace murmelo {
namespace {

using std::chrono::milliseconds;

// These two must differ from the ChordKey values, because both kinds share the same key sets and
// name() checks these first.
constexpr Keyboard::Key kUsersLeftCtrl = 37;
constexpr Keyboard::Key kUsersShift = 50;

// A keyboard whose user holds some modifiers for a number of polls; every key event is journalled by name, and
// the keys down when the main key goes down are what the target sees.
class HeldKeyboard : public Keyboard {
 public:
  // A chord key's enum value doubles as its key code, which is why the tests can name keys by
  // casting a ChordKey.
  Result<Key> key_for(ChordKey key) override {
    if (missing && *missing == key) return fail("XTest: the keyboard map has no key for Insert");
    return static_cast<Key>(key);
  }
  // Each call is one poll. Starting from 3, the first three calls still report the modifiers while
  // the count falls to 0, and the fourth clears them. At -1 neither branch applies, so they stay
  // held.
  std::vector<Key> held_modifiers() override {
    if (polls_until_let_go == 0) user_down.clear();
    if (polls_until_let_go > 0) --polls_until_let_go;
    return {user_down.begin(), user_down.end()};
  }
  Status press(Key key) override {
    // Journalled before the refusal below, so a refused press still leaves its "+" entry although
    // the key never joins down.
    journal.push_back("+" + name(key));
    if (refuse_press && *refuse_press == key) return fail("a key could not be pressed");
    down.insert(key);
    if (key == static_cast<Key>(ChordKey::kV) || key == static_cast<Key>(ChordKey::kInsert) ||
        key == static_cast<Key>(ChordKey::kEnter)) {
      // The set is ordered, so seen_with is sorted by key code and not by the order of the
      // presses.
      seen_with.assign(down.begin(), down.end());
    }
    return done();
  }
  Status release(Key key) override {
    journal.push_back("-" + name(key));
    // Erasing a key that is not down does nothing, which matters when a refused key is released
    // anyway.
    down.erase(key);
    return done();
  }

  static std::string name(Key key) {
    switch (key) {
      case kUsersLeftCtrl: return "user ctrl";
      case kUsersShift: return "user shift";
    }
    switch (static_cast<ChordKey>(key)) {
      case ChordKey::kControl: return "ctrl";
      case ChordKey::kShift: return "shift";
      case ChordKey::kV: return "v";
      case ChordKey::kInsert: return "insert";
      case ChordKey::kEnter: return "enter";
    }
    return "?";
  }

  // What held_modifiers() reports. It is separate from down, so a test about what the target sees
  // has to fill both.
  std::set<Key> user_down;
  int polls_until_let_go = -1;  // -1: held for good
  std::optional<ChordKey> missing;
  std::optional<Key> refuse_press;
  std::set<Key> down;
  std::vector<Key> seen_with;
  std::vector<std::string> journal;
};

struct Typed {
  Status status;
  milliseconds waited{0};
};

Typed type(HeldKeyboard& keyboard, PasteKeys keys) {
  Typed typed{done()};
  typed.status = type_paste_chord(keyboard, keys, [&typed](milliseconds pause) { typed.waited += pause; });
  return typed;
}

TEST(PasteChord, EachKeystrokeIsTypedWithItsModifiersAroundItsKey) {
  const struct {
    PasteKeys keys;
    std::vector<std::string> journal;
  } cases[] = {
      {PasteKeys::kCtrlV, {"+ctrl", "+v", "-v", "-ctrl"}},
      {PasteKeys::kCtrlShiftV, {"+ctrl", "+shift", "+v", "-v", "-shift", "-ctrl"}},
      {PasteKeys::kShiftInsert, {"+shift", "+insert", "-insert", "-shift"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(paste_keys_text(c.keys)));
    HeldKeyboard keyboard;
    const Typed typed = type(keyboard, c.keys);
    ASSERT_TRUE(typed.status);
    EXPECT_EQ(keyboard.journal, c.journal);
    // With no modifier held there is not even one pause.
    EXPECT_EQ(typed.waited, milliseconds(0));
    EXPECT_TRUE(keyboard.down.empty());
  }
}

TEST(PasteChord, TheUsersModifiersAreWaitedForAndOnesStillHeldAreLiftedForTheKeystroke) {
  HeldKeyboard let_go;
  let_go.user_down = {kUsersLeftCtrl, kUsersShift};
  let_go.polls_until_let_go = 3;
  const Typed waited = type(let_go, PasteKeys::kCtrlV);
  ASSERT_TRUE(waited.status);
  // Three polls find the modifiers down and each costs one pause; the fourth finds them gone.
  EXPECT_EQ(waited.waited, 3 * kModifierPoll);
  EXPECT_EQ(let_go.journal, (std::vector<std::string>{"+ctrl", "+v", "-v", "-ctrl"}));

  // Ctrl+Shift held throughout must not turn Ctrl+V into Ctrl+Shift+V.
  HeldKeyboard held;
  held.user_down = {kUsersLeftCtrl, kUsersShift};
  // Puts the user's keys physically down, so a modifier that was not lifted would show up in
  // seen_with.
  held.down = held.user_down;
  const Typed lifted = type(held, PasteKeys::kCtrlV);
  ASSERT_TRUE(lifted.status);
  // Running out of patience is not a failure: the chord is still typed, after the whole wait.
  EXPECT_EQ(lifted.waited, kModifierPatience);
  EXPECT_EQ(held.seen_with, (std::vector<Keyboard::Key>{static_cast<Keyboard::Key>(ChordKey::kControl),
                                                        static_cast<Keyboard::Key>(ChordKey::kV)}));
  EXPECT_EQ(held.journal, (std::vector<std::string>{"-user ctrl", "-user shift", "+ctrl", "+v", "-v", "-ctrl",
                                                    "+user ctrl", "+user shift"}));
  EXPECT_EQ(held.down, (std::set<Keyboard::Key>{kUsersLeftCtrl, kUsersShift}));  // as the user holds them
}

// Shift+Enter or Ctrl+Enter is a line break, or sends elsewhere, in the chat windows Enter is wanted for.
TEST(PasteChord, EnterAloneIsTypedOverTheUsersModifiersByTheSameRule) {
  HeldKeyboard held;
  held.user_down = {kUsersShift};
  held.down = held.user_down;
  Typed typed{done()};
  typed.status = type_enter(held, [&typed](milliseconds pause) { typed.waited += pause; });
  ASSERT_TRUE(typed.status);
  EXPECT_EQ(held.seen_with, (std::vector<Keyboard::Key>{static_cast<Keyboard::Key>(ChordKey::kEnter)}));
  EXPECT_EQ(held.journal, (std::vector<std::string>{"-user shift", "+enter", "-enter", "+user shift"}));
}

TEST(PasteChord, FailuresSendNothingOrReleaseWhatWasPressed) {
  HeldKeyboard no_key;
  no_key.missing = ChordKey::kInsert;
  const Typed missing = type(no_key, PasteKeys::kShiftInsert);
  ASSERT_FALSE(missing.status);
  EXPECT_EQ(missing.status.error(), "XTest: the keyboard map has no key for Insert");
  // Shift comes before Insert in this chord, yet it was not pressed: a missing key is noticed
  // before the first key event.
  EXPECT_TRUE(no_key.journal.empty());

  HeldKeyboard stuck_shift;
  stuck_shift.refuse_press = static_cast<Keyboard::Key>(ChordKey::kShift);
  const Typed refused = type(stuck_shift, PasteKeys::kCtrlShiftV);
  ASSERT_FALSE(refused.status);
  EXPECT_EQ(refused.status.error(), "a key could not be pressed");
  // Ctrl went down and is released again. The refused Shift gets no release, and V is never tried.
  EXPECT_EQ(stuck_shift.journal, (std::vector<std::string>{"+ctrl", "+shift", "-ctrl"}));

  HeldKeyboard stuck_v;
  stuck_v.refuse_press = static_cast<Keyboard::Key>(ChordKey::kV);
  const Typed not_typed = type(stuck_v, PasteKeys::kCtrlV);
  ASSERT_FALSE(not_typed.status);
  // Unlike the refused Shift, a refused main key is released as well, before Ctrl goes up.
  EXPECT_EQ(stuck_v.journal, (std::vector<std::string>{"+ctrl", "+v", "-v", "-ctrl"}));
  EXPECT_TRUE(stuck_v.down.empty());
}

}  // namespace
}  // namespace murmelo
