// The hotkey text ("Ctrl+Shift+Space"): parsing into a modifier set and one key, equality, and the canonical text
// that the press and release events carry. Platform backends map the key identity to their own key codes
// (hotkey_key_codes.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace murmelo {

// The keys a hotkey can end in, named after their W3C UI Events `code` values.
enum class HotkeyKey {
  kKeyA, kKeyB, kKeyC, kKeyD, kKeyE, kKeyF, kKeyG, kKeyH, kKeyI, kKeyJ, kKeyK, kKeyL, kKeyM,
  kKeyN, kKeyO, kKeyP, kKeyQ, kKeyR, kKeyS, kKeyT, kKeyU, kKeyV, kKeyW, kKeyX, kKeyY, kKeyZ,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kSpace,
};

struct HotkeyModifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool super = false;  // the Windows key; "win", "cmd", "meta" and "super" all name it

  bool operator==(const HotkeyModifiers&) const = default;
};

struct Hotkey {
  HotkeyModifiers modifiers;
  HotkeyKey key = HotkeyKey::kSpace;

  bool operator==(const Hotkey&) const = default;
};

inline constexpr std::string_view kDefaultMainHotkeyText = "Ctrl+Shift+Space";
inline constexpr std::string_view kDefaultLearnHotkeyText = "Ctrl+Shift+L";

// No value when the text names no key, or when its last non-modifier token is not a key.
std::optional<Hotkey> parse_hotkey_text(std::string_view text);

// The W3C code name: "KeyA" to "KeyZ", "F1" to "F12", "Space".
std::string_view hotkey_key_code_name(HotkeyKey key);

// Modifiers in the order shift, control, alt, super, each followed by "+", then the key's code name:
// "Ctrl+Shift+Space" gives "shift+control+Space".
std::string canonical_hotkey_text(const Hotkey& hotkey);

}  // namespace murmelo
