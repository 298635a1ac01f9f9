// Keys through SendInput. GetAsyncKeyState tells the keys held now, the user's and synthetic ones alike.
#include "platform/key_injection.h"

#include <windows.h>

#include "base/win32/wide_text.h"

namespace murmelo::platform {
namespace {

constexpr WORD kVirtualKeyV = 0x56;
// Each side's own code, so that the side the user holds is the one lifted and pressed again.
constexpr WORD kModifierKeys[] = {VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL,
                                  VK_LMENU,  VK_RMENU,  VK_LWIN,     VK_RWIN};

WORD virtual_key_of(ChordKey key) {
  switch (key) {
    case ChordKey::kControl: return VK_CONTROL;
    case ChordKey::kShift: return VK_SHIFT;
    case ChordKey::kInsert: return VK_INSERT;
    case ChordKey::kEnter: return VK_RETURN;
    case ChordKey::kV: break;
  }
  return kVirtualKeyV;
}

bool is_extended(WORD key) {
  return key == VK_INSERT || key == VK_RCONTROL || key == VK_RMENU || key == VK_LWIN || key == VK_RWIN;
}

Status send_key(WORD virtual_key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtual_key;
  input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (is_extended(virtual_key) ? KEYEVENTF_EXTENDEDKEY : 0);
  if (SendInput(1, &input, sizeof input) == 1) return done();
  return fail(std::string("SendInput: key ") + (up ? "up" : "down") + ": " + describe_system_error(GetLastError()));
}

class SendInputKeyboard : public Keyboard {
 public:
  Result<Key> key_for(ChordKey key) override { return Key{virtual_key_of(key)}; }

  std::vector<Key> held_modifiers() override {
    std::vector<Key> down;
    for (WORD key : kModifierKeys) {
      if (GetAsyncKeyState(key) & 0x8000) down.push_back(key);
    }
    return down;
  }

  Status press(Key key) override { return send_key(static_cast<WORD>(key), false); }
  Status release(Key key) override { return send_key(static_cast<WORD>(key), true); }
};

}  // namespace

std::unique_ptr<Keyboard> open_key_injector() { return std::make_unique<SendInputKeyboard>(); }

}  // namespace murmelo::platform
