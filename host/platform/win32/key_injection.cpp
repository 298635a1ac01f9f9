#include "platform/key_injection.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace murmelo::platform {
namespace {

constexpr WORD kVirtualKeyV = 0x56;

Status send_key(WORD virtual_key, bool up, const char* step) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtual_key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  if (SendInput(1, &input, sizeof input) == 1) return done();
  return fail(std::string("SendInput: ") + step + ": " + describe_system_error(GetLastError()));
}

class SendInputInjector : public KeyInjector {
 public:
  Status send_paste_keystroke() override {
    if (auto control = send_key(VK_CONTROL, false, "Control down"); !control) return control;
    Status first = send_key(kVirtualKeyV, false, "V down");
    Status v_up = send_key(kVirtualKeyV, true, "V up");
    Status control_up = send_key(VK_CONTROL, true, "Control up");
    if (!first) return first;
    if (!v_up) return v_up;
    return control_up;
  }
};

}  // namespace

std::unique_ptr<KeyInjector> open_key_injector() { return std::make_unique<SendInputInjector>(); }

}  // namespace murmelo::platform
