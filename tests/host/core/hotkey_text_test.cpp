/*
 * Pins how a typed text becomes a set of modifiers plus one key, and how that is written back in
 * one canonical form. Tokens are separated by plus signs, trimmed of blanks and read without
 * regard to case. Modifiers may stand anywhere; among the other tokens the last one decides the
 * key.
 */
#include "core/hotkey_text.h"

#include <gtest/gtest.h>

#include <string>

namespace murmelo {
namespace {

struct TextCase {
  const char* name;
  std::string text;
};

constexpr HotkeyModifiers kShiftControl{.shift = true, .control = true};

TEST(HotkeyText, SpellingsOfOneHotkeyParseAlike) {
  const TextCase cases[] = {
      {"as written", "Ctrl+Shift+Space"},
      {"blanks around every token", "  Ctrl +  Shift\t+ Space  "},
      {"upper case", "SHIFT+CTRL+SPACE"},
      {"key first, long modifier name", "Space+Control+Shift"},
      {"repeated modifier counts once", "ctrl+shift+ctrl+space"},
      {"Unicode blanks trimmed", "\u00A0Ctrl\u3000+\u2003Shift+Space\n"},
  };
  // The hand-built value checks the parser by itself; the canonical text below then checks the
  // formatter on the same hotkey.
  const Hotkey expected{kShiftControl, HotkeyKey::kSpace};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_hotkey_text(c.text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, expected);
    EXPECT_EQ(canonical_hotkey_text(*parsed), "shift+control+Space");
  }
}

TEST(HotkeyText, TextsWithoutAUsableLastKeyAreRejected) {
  // There is no falling back to an earlier key: "Ctrl+Space+" and "Ctrl+Space+Q1" both contain a
  // usable Space, yet the bad token after it rejects the whole text.
  const TextCase cases[] = {
      {"digit", "Ctrl+1"},
      {"other key name", "Ctrl+Enter"},
      {"modifiers only", "Ctrl+Shift"},
      {"empty text", ""},
      {"blank text", "   "},
      {"lone separator", "+"},
      {"trailing separator leaves an empty token", "Ctrl+Space+"},
      {"unknown token after the key", "Ctrl+Space+Q1"},
      {"function key beyond F12", "Ctrl+F13"},
      {"F0", "Ctrl+F0"},
      {"zero-padded function key", "Ctrl+F01"},
      {"letter outside a-z", "Ctrl+\u00E4"},
      {"two letters", "Ctrl+ab"},
      {"ill-formed UTF-8", "Ctrl+\xFF"},
      {"blank inside a token", "Ctrl+Sp ace"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(parse_hotkey_text(c.text).has_value());
  }
}

TEST(HotkeyText, EveryNameOfTheWindowsKeyIsOneModifier) {
  const auto win = parse_hotkey_text("Win+F9");
  ASSERT_TRUE(win.has_value());
  EXPECT_EQ(canonical_hotkey_text(*win), "super+F9");
  for (const char* text : {"Cmd+F9", "Meta+F9", "Super+F9", "SUPER + f9"}) {
    SCOPED_TRACE(text);
    // Compares two optionals. Since win is known to hold a value, a spelling that fails to parse
    // fails here as well.
    EXPECT_EQ(parse_hotkey_text(text), win);
  }
}

TEST(HotkeyText, CanonicalTextHasModifiersInFixedOrderAndTheLastKey) {
  // In "Ctrl+K+Space" the later Space replaces K, and in "q+Alt+Z" the q is dropped the same way.
  // Modifiers come out as shift, control, alt, super in whatever order they were typed, and "F12"
  // shows that a hotkey needs none.
  const struct {
    const char* text;
    const char* canonical;
  } cases[] = {
      {"F12", "F12"},
      {"Ctrl+K+Space", "control+Space"},
      {"Ctrl+Space+K", "control+KeyK"},
      {"q+Alt+Z", "alt+KeyZ"},
      {"Alt+Win+Shift+Ctrl+z", "shift+control+alt+super+KeyZ"},
      {"super+alt+f1", "alt+super+F1"},
      {"Ctrl+Shift+L", "shift+control+KeyL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_hotkey_text(c.text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(canonical_hotkey_text(*parsed), c.canonical);
  }
}

TEST(HotkeyText, EveryLetterAndFunctionKeyReachesItsOwnCodeName) {
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const auto parsed = parse_hotkey_text(std::string(1, letter));
    ASSERT_TRUE(parsed.has_value()) << letter;
    // Character arithmetic gives an int, so the cast is needed to append a letter: 'c' - 'a' + 'A'
    // is 'C', which makes "KeyC".
    EXPECT_EQ(canonical_hotkey_text(*parsed), std::string("Key") + static_cast<char>(letter - 'a' + 'A'));
  }
  for (int number = 1; number <= 12; ++number) {
    const std::string name = "F" + std::to_string(number);
    const auto parsed = parse_hotkey_text(name);
    ASSERT_TRUE(parsed.has_value()) << name;
    EXPECT_EQ(canonical_hotkey_text(*parsed), name);
  }
}

TEST(HotkeyText, EqualityNeedsTheSameModifiersAndTheSameKey) {
  const auto main = parse_hotkey_text(kDefaultMainHotkeyText);
  const auto learn = parse_hotkey_text(kDefaultLearnHotkeyText);
  ASSERT_TRUE(main && learn);
  EXPECT_NE(*main, *learn);
  EXPECT_NE(parse_hotkey_text("Ctrl+Space"), main);
  EXPECT_NE(parse_hotkey_text("Ctrl+Alt+Space"), parse_hotkey_text("Ctrl+Shift+Space"));
  // Fixes the default learn hotkey as Shift+Control+L without depending on how its constant is
  // spelled.
  EXPECT_EQ(parse_hotkey_text("l+shift+control"), learn);
}

}  // namespace
}  // namespace murmelo
