#include "platform/key_injection.h"

#include <windows.h>

#include <vector>

#include "base/win32/wide_text.h"

namespace murmelo::platform {
namespace {

constexpr WORD kVirtualKeyV = 0x56;

struct Chord {
  std::vector<WORD> modifiers;
  WORD key;
  const char* key_name;
};

Chord chord_of(PasteKeys keys) {
  switch (keys) {
    case PasteKeys::kCtrlShiftV: return {{VK_CONTROL, VK_SHIFT}, kVirtualKeyV, "V"};
    case PasteKeys::kShiftInsert: return {{VK_SHIFT}, VK_INSERT, "Insert"};
    case PasteKeys::kCtrlV: break;
  }
  return {{VK_CONTROL}, kVirtualKeyV, "V"};
}

Status send_key(WORD virtual_key, bool up, const std::string& step) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtual_key;
  input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (virtual_key == VK_INSERT ? KEYEVENTF_EXTENDEDKEY : 0);
  if (SendInput(1, &input, sizeof input) == 1) return done();
  return fail("SendInput: " + step + ": " + describe_system_error(GetLastError()));
}

class SendInputInjector : public KeyInjector {
 public:
  Status send_paste_keystroke(PasteKeys keys) override {
    const Chord chord = chord_of(keys);
    size_t pressed = 0;
    for (; pressed < chord.modifiers.size(); ++pressed) {
      if (auto down = send_key(chord.modifiers[pressed], false, "modifier down"); !down) {
        if (pressed == 0) return down;
        (void)release(chord.modifiers, pressed);
        return down;
      }
    }
    Status first = send_key(chord.key, false, std::string(chord.key_name) + " down");
    Status key_up = send_key(chord.key, true, std::string(chord.key_name) + " up");
    Status modifiers_up = release(chord.modifiers, pressed);
    if (!first) return first;
    if (!key_up) return key_up;
    return modifiers_up;
  }

 private:
  static Status release(const std::vector<WORD>& modifiers, size_t pressed) {
    Status first = done();
    while (pressed > 0) {
      if (auto up = send_key(modifiers[--pressed], true, "modifier up"); !up && first) first = up;
    }
    return first;
  }
};

}  // namespace

std::unique_ptr<KeyInjector> open_key_injector() { return std::make_unique<SendInputInjector>(); }

}  // namespace murmelo::platform
