#include "core/hotkey_key_codes.h"

#include <gtest/gtest.h>

namespace murmelo {
namespace {

// The values of the Windows SDK's VK_* constants and X11's keysymdef.h at the edges of each block.
TEST(HotkeyKeyCodes, MatchThePlatformConstants) {
  const struct {
    HotkeyKey key;
    std::uint16_t virtual_key;
    std::uint32_t keysym;
  } cases[] = {
      {HotkeyKey::kKeyA, 0x41, 0x61},   {HotkeyKey::kKeyL, 0x4C, 0x6C},   {HotkeyKey::kKeyZ, 0x5A, 0x7A},
      {HotkeyKey::kF1, 0x70, 0xFFBE},   {HotkeyKey::kF9, 0x78, 0xFFC6},   {HotkeyKey::kF12, 0x7B, 0xFFC9},
      {HotkeyKey::kSpace, 0x20, 0x20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(hotkey_key_code_name(c.key));
    EXPECT_EQ(windows_virtual_key(c.key), c.virtual_key);
    EXPECT_EQ(x11_keysym(c.key), c.keysym);
  }
}

}  // namespace
}  // namespace murmelo
