#include "core/hotkey_key_codes.h"

namespace murmelo {
namespace {

// Letters and function keys are contiguous in both code sets, so an offset from the first of each block suffices.
constexpr int kLetterCount = 26;
constexpr int kFunctionKeyCount = 12;

constexpr std::uint16_t kVkA = 0x41;      // 'A'
constexpr std::uint16_t kVkF1 = 0x70;     // VK_F1
constexpr std::uint16_t kVkSpace = 0x20;  // VK_SPACE

constexpr std::uint32_t kXkA = 0x0061;      // XK_a: grabs use the unshifted keysym
constexpr std::uint32_t kXkF1 = 0xFFBE;     // XK_F1
constexpr std::uint32_t kXkSpace = 0x0020;  // XK_space

int letter_index(HotkeyKey key) { return static_cast<int>(key) - static_cast<int>(HotkeyKey::kKeyA); }
int function_index(HotkeyKey key) { return static_cast<int>(key) - static_cast<int>(HotkeyKey::kF1); }
bool is_letter(HotkeyKey key) { return letter_index(key) >= 0 && letter_index(key) < kLetterCount; }
bool is_function_key(HotkeyKey key) { return function_index(key) >= 0 && function_index(key) < kFunctionKeyCount; }

}  // namespace

std::uint16_t windows_virtual_key(HotkeyKey key) {
  if (is_letter(key)) return static_cast<std::uint16_t>(kVkA + letter_index(key));
  if (is_function_key(key)) return static_cast<std::uint16_t>(kVkF1 + function_index(key));
  return kVkSpace;
}

std::uint32_t x11_keysym(HotkeyKey key) {
  if (is_letter(key)) return kXkA + static_cast<std::uint32_t>(letter_index(key));
  if (is_function_key(key)) return kXkF1 + static_cast<std::uint32_t>(function_index(key));
  return kXkSpace;
}

}  // namespace murmelo
