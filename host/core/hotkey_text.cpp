/*
 * Reads a hotkey from text and writes one in a single fixed form. Parsing splits at '+', then
 * trims and lower-cases each token before matching it as a modifier or a key; writing puts the
 * modifiers in a set order before the key's code name. So " Ctrl + Shift+a" is written as
 * "shift+control+KeyA".
 */
#include "core/hotkey_text.h"

#include <array>

#include "core/unicode_text.h"

namespace murmelo {
namespace {

// Indexed by the value of HotkeyKey, so the names must stand in the enum's order; the assertion
// below checks only their number.
constexpr std::array<std::string_view, 39> kKeyCodeNames{
    "KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI", "KeyJ", "KeyK", "KeyL", "KeyM",
    "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR", "KeyS", "KeyT", "KeyU", "KeyV", "KeyW", "KeyX", "KeyY", "KeyZ",
    "F1",   "F2",   "F3",   "F4",   "F5",   "F6",   "F7",   "F8",   "F9",   "F10",  "F11",  "F12",
    "Space",
};
static_assert(kKeyCodeNames.size() == static_cast<std::size_t>(HotkeyKey::kSpace) + 1);

// Applies a modifier token; false when the token names no modifier.
bool add_modifier(std::u32string_view token, HotkeyModifiers& modifiers) {
  if (token == U"alt") {
    modifiers.alt = true;
  } else if (token == U"ctrl" || token == U"control") {
    modifiers.control = true;
  } else if (token == U"shift") {
    modifiers.shift = true;
  } else if (token == U"win" || token == U"cmd" || token == U"meta" || token == U"super") {
    modifiers.super = true;
  } else {
    return false;
  }
  return true;
}

std::optional<HotkeyKey> key_of_token(std::u32string_view token) {
  if (token.size() == 1 && token[0] >= U'a' && token[0] <= U'z') {
    // Counts on the enum's letters being consecutive: "c" lies 2 past kKeyA.
    return static_cast<HotkeyKey>(static_cast<int>(HotkeyKey::kKeyA) + static_cast<int>(token[0] - U'a'));
  }
  if (token == U"space") return HotkeyKey::kSpace;
  if (token.size() < 2 || token.size() > 3 || token[0] != U'f') return std::nullopt;
  int number = 0;
  for (char32_t digit : token.substr(1)) {
    if (digit < U'0' || digit > U'9') return std::nullopt;
    // For "f12" this goes from 1 to 1 * 10 + 2 = 12, which lies 11 past kF1.
    number = number * 10 + static_cast<int>(digit - U'0');
  }
  if (token[1] == U'0' || number < 1 || number > 12) return std::nullopt;  // "f01" names no key
  return static_cast<HotkeyKey>(static_cast<int>(HotkeyKey::kF1) + number - 1);
}

}  // namespace

std::optional<Hotkey> parse_hotkey_text(std::string_view text) {
  HotkeyModifiers modifiers;
  std::optional<HotkeyKey> key;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = text.find('+', start);
    // For the last token plus is npos, and substr() cuts the oversized length at the end of the
    // text. A trailing '+' yields an empty token, which names no key.
    const std::u32string decoded = decode_utf8_lossy(text.substr(start, plus - start));
    const std::u32string token = to_lower_unicode(trim_unicode_white_space(decoded));
    // The last non-modifier token decides the key, so an unknown token after a good key spoils it.
    if (!add_modifier(token, modifiers)) key = key_of_token(token);
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  // Modifiers alone make no hotkey, but a key without modifiers does.
  if (!key) return std::nullopt;
  return Hotkey{modifiers, *key};
}

std::string_view hotkey_key_code_name(HotkeyKey key) { return kKeyCodeNames.at(static_cast<std::size_t>(key)); }

std::string canonical_hotkey_text(const Hotkey& hotkey) {
  std::string text;
  if (hotkey.modifiers.shift) text += "shift+";
  if (hotkey.modifiers.control) text += "control+";
  if (hotkey.modifiers.alt) text += "alt+";
  if (hotkey.modifiers.super) text += "super+";
  text += hotkey_key_code_name(hotkey.key);
  return text;
}

}  // namespace murmelo
