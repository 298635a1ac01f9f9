// The platform key codes of each hotkey key, as plain numbers so that no OS header is needed: the Windows
// virtual-key code for RegisterHotKey and the X keysym for XKeysymToKeycode.
#pragma once

#include <cstdint>

#include "core/hotkey_text.h"

namespace murmelo {

std::uint16_t windows_virtual_key(HotkeyKey key);
std::uint32_t x11_keysym(HotkeyKey key);

}  // namespace murmelo
