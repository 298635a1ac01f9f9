#include "core/shortcut_trigger.h"

namespace murmelo {
namespace {

// XKB's keysym names: the letters in lower case, the function keys as "F1".."F12", the space bar "space".
std::string keysym_name(HotkeyKey key) {
  const std::string_view code = hotkey_key_code_name(key);
  if (key == HotkeyKey::kSpace) return "space";
  if (code.starts_with("Key")) return std::string(1, static_cast<char>(code.back() - 'A' + 'a'));
  return std::string(code);
}

}  // namespace

std::string shortcut_trigger_text(const Hotkey& hotkey) {
  std::string text;
  if (hotkey.modifiers.control) text += "CTRL+";
  if (hotkey.modifiers.alt) text += "ALT+";
  if (hotkey.modifiers.shift) text += "SHIFT+";
  if (hotkey.modifiers.super) text += "LOGO+";
  return text + keysym_name(hotkey.key);
}

}  // namespace murmelo
