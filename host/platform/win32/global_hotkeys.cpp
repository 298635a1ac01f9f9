// RegisterHotKey on a hidden window. WM_HOTKEY is the press; the release is found by polling the main key with
// GetAsyncKeyState every 50 ms. MOD_NOREPEAT is asked for, but a held key can still repeat WM_HOTKEY (Wine
// ignores the flag), so a press is reported only while no release is pending for that hotkey.
#include "platform/global_hotkeys.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "core/hotkey_key_codes.h"
#include "platform/win32/message_window.h"
#include "platform/win32/wide_text.h"

namespace murmelo::platform {
namespace {

constexpr auto kReleasePollInterval = std::chrono::milliseconds(50);

UINT modifier_flags(const HotkeyModifiers& modifiers) {
  UINT flags = MOD_NOREPEAT;
  if (modifiers.alt) flags |= MOD_ALT;
  if (modifiers.control) flags |= MOD_CONTROL;
  if (modifiers.shift) flags |= MOD_SHIFT;
  if (modifiers.super) flags |= MOD_WIN;
  return flags;
}

bool key_is_down(int virtual_key) { return (GetAsyncKeyState(virtual_key) & 0x8000) != 0; }

struct Registration {
  Hotkey hotkey;
  // Shared with the polling thread, which may outlive the registration.
  std::shared_ptr<std::atomic<bool>> held = std::make_shared<std::atomic<bool>>(false);
};

class Win32GlobalHotkeys : public GlobalHotkeys {
 public:
  explicit Win32GlobalHotkeys(HotkeyCallback callback) : callback_(std::move(callback)) {}
  ~Win32GlobalHotkeys() override { (void)unregister_all(); }
  Win32GlobalHotkeys(const Win32GlobalHotkeys&) = delete;
  Win32GlobalHotkeys& operator=(const Win32GlobalHotkeys&) = delete;

  Status attach_window() {
    auto window = HiddenWindow::create(L"MurmeloHotkeys", [this](UINT message, WPARAM wparam, LPARAM) -> std::optional<LRESULT> {
      if (message != WM_HOTKEY) return std::nullopt;
      on_hotkey(static_cast<int>(wparam));
      return 0;
    });
    if (!window) return fail(window.error());
    window_ = std::move(window).value();
    return done();
  }

  Status register_hotkey(const Hotkey& hotkey) override {
    const int id = next_id_++;
    if (!RegisterHotKey(window_->handle(), id, modifier_flags(hotkey.modifiers), windows_virtual_key(hotkey.key)))
      return fail("RegisterHotKey: " + describe_system_error(GetLastError()));
    registrations_[id] = Registration{hotkey};
    return done();
  }

  Status unregister_all() override {
    Status result = done();
    for (const auto& [id, registration] : registrations_) {
      if (!UnregisterHotKey(window_->handle(), id) && result)
        result = fail("UnregisterHotKey: " + describe_system_error(GetLastError()));
    }
    registrations_.clear();
    return result;
  }

 private:
  void on_hotkey(int id) {
    auto found = registrations_.find(id);
    if (found == registrations_.end()) return;
    const Registration& registration = found->second;
    if (registration.held->exchange(true)) return;  // a repeat of a press whose release is still pending
    callback_(registration.hotkey, HotkeyTransition::kPressed);
    std::thread([callback = callback_, hotkey = registration.hotkey, held = registration.held] {
      const int virtual_key = windows_virtual_key(hotkey.key);
      do {
        std::this_thread::sleep_for(kReleasePollInterval);
      } while (key_is_down(virtual_key));
      held->store(false);
      callback(hotkey, HotkeyTransition::kReleased);
    }).detach();
  }

  HotkeyCallback callback_;
  std::unique_ptr<HiddenWindow> window_;
  std::map<int, Registration> registrations_;
  int next_id_ = 1;
};

}  // namespace

Result<std::unique_ptr<GlobalHotkeys>> create_global_hotkeys(HotkeyCallback callback) {
  auto hotkeys = std::make_unique<Win32GlobalHotkeys>(std::move(callback));
  if (auto attached = hotkeys->attach_window(); !attached) return fail(attached.error());
  return std::unique_ptr<GlobalHotkeys>(std::move(hotkeys));
}

}  // namespace murmelo::platform
