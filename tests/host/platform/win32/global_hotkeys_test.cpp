// A hotkey held down and let go, with the key repeating meanwhile, is exactly one press and one release. The keys
// are typed with SendInput, which reaches RegisterHotKey and GetAsyncKeyState like a keyboard does.
#include "platform/global_hotkeys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "win32_test_support.h"

namespace murmelo::platform {
namespace {

using testing::TargetWindow;
using testing::helper_program;
using testing::wait_until;

void send_key(WORD virtual_key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtual_key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  ASSERT_EQ(SendInput(1, &input, sizeof input), 1u);
}

void press_ctrl_shift_f9() {
  send_key(VK_CONTROL, false);
  send_key(VK_SHIFT, false);
  send_key(VK_F9, false);
}

void release_ctrl_shift_f9() {
  send_key(VK_F9, true);
  send_key(VK_SHIFT, true);
  send_key(VK_CONTROL, true);
}

// Whether this process has the keyboard's raw input delivered to one of its windows whatever has the focus.
bool listening_to_the_keyboard() {
  UINT count = 0;
  if (GetRegisteredRawInputDevices(nullptr, &count, sizeof(RAWINPUTDEVICE)) != 0 || count == 0) return false;
  std::vector<RAWINPUTDEVICE> devices(count);
  if (GetRegisteredRawInputDevices(devices.data(), &count, sizeof(RAWINPUTDEVICE)) == static_cast<UINT>(-1)) return false;
  for (UINT i = 0; i < count; ++i) {
    const auto& device = devices[i];
    if (device.usUsagePage == 0x01 && device.usUsage == 0x06 && (device.dwFlags & RIDEV_INPUTSINK) != 0) return true;
  }
  return false;
}

struct Transitions {
  std::atomic<int> presses{0};
  std::atomic<int> releases{0};
};

TEST(Win32GlobalHotkeys, OnePressAndOneReleasePerHoldWhateverTheRepeat) {
  // Hotkeys reach Wine only while one of its windows has the keyboard.
  TargetWindow focus(helper_program("edit_target_window"));
  ASSERT_NE(focus.edit, nullptr);

  Transitions seen;
  const Hotkey ctrl_shift_f9{{.shift = true, .control = true}, HotkeyKey::kF9};
  auto hotkeys = create_global_hotkeys([&](const Hotkey& hotkey, HotkeyTransition transition) {
    EXPECT_EQ(hotkey, ctrl_shift_f9);
    (transition == HotkeyTransition::kPressed ? seen.presses : seen.releases)++;
  });
  ASSERT_TRUE(hotkeys) << hotkeys.error();
  ASSERT_TRUE(hotkeys.value()->register_hotkey(ctrl_shift_f9, HotkeyRole::kDictation));
  EXPECT_FALSE(listening_to_the_keyboard());  // the user's typing wakes nothing while no hotkey is held

  press_ctrl_shift_f9();
  ASSERT_TRUE(wait_until([&] { return seen.presses == 1; }));
  EXPECT_TRUE(listening_to_the_keyboard());  // a key let go is seen as it happens
  for (int repeat = 0; repeat < 3; ++repeat) send_key(VK_F9, false);  // the keyboard's auto-repeat
  // Still held: the repeats are dispatched, and no release is reported while the key is down.
  wait_until([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(seen.presses, 1);
  EXPECT_EQ(seen.releases, 0);

  release_ctrl_shift_f9();
  ASSERT_TRUE(wait_until([&] { return seen.releases == 1; }));
  wait_until([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(seen.presses, 1);
  EXPECT_EQ(seen.releases, 1);
  EXPECT_FALSE(listening_to_the_keyboard());

  // A second hold is a new press.
  press_ctrl_shift_f9();
  release_ctrl_shift_f9();
  ASSERT_TRUE(wait_until([&] { return seen.presses == 2 && seen.releases == 2; }));
}

TEST(Win32GlobalHotkeys, ACombinationHeldElsewhereIsRefusedAndUnregisterFreesIt) {
  auto first = create_global_hotkeys([](const Hotkey&, HotkeyTransition) {});
  auto second = create_global_hotkeys([](const Hotkey&, HotkeyTransition) {});
  ASSERT_TRUE(first && second);
  const Hotkey alt_f11{{.alt = true}, HotkeyKey::kF11};
  ASSERT_TRUE(first.value()->register_hotkey(alt_f11, HotkeyRole::kDictation));
  auto refused = second.value()->register_hotkey(alt_f11, HotkeyRole::kDictation);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("RegisterHotKey: ")) << refused.error();
  ASSERT_TRUE(first.value()->unregister_all());
  EXPECT_TRUE(second.value()->register_hotkey(alt_f11, HotkeyRole::kDictation));
}

}  // namespace
}  // namespace murmelo::platform
