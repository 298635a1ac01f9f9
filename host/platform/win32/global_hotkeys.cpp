// RegisterHotKey on a hidden window. WM_HOTKEY is the shortcut firing; HotkeyHolds turns the firings into holds and
// asks GetAsyncKeyState for the main key to find the release. MOD_NOREPEAT is asked for, but a held key can still
// repeat WM_HOTKEY (Wine ignores the flag), which HotkeyHolds takes for the repeat it is.
// RegisterHotKey reports no release, so while a hold is in progress the keyboard's raw input is delivered to the
// same window whichever program has the focus (no hook, no thread of its own): a key let go is looked at when it
// happens, and the poll only backs it up. Only while held, so that the user's typing wakes nothing otherwise.
#include "platform/global_hotkeys.h"

#include <windows.h>

#include <map>
#include <memory>

#include "base/win32/wide_text.h"
#include "core/hotkey_key_codes.h"
#include "platform/ui_thread.h"
#include "platform/win32/message_window.h"

namespace murmelo::platform {
namespace {

UINT modifier_flags(const HotkeyModifiers& modifiers) {
  UINT flags = MOD_NOREPEAT;
  if (modifiers.alt) flags |= MOD_ALT;
  if (modifiers.control) flags |= MOD_CONTROL;
  if (modifiers.shift) flags |= MOD_SHIFT;
  if (modifiers.super) flags |= MOD_WIN;
  return flags;
}

bool key_is_down(const Hotkey& hotkey) { return (GetAsyncKeyState(windows_virtual_key(hotkey.key)) & 0x8000) != 0; }

class Win32GlobalHotkeys : public GlobalHotkeys {
 public:
  explicit Win32GlobalHotkeys(HotkeyCallback callback)
      : holds_(key_is_down, post_to_ui_thread_after,
               [this, callback = std::move(callback)](const Hotkey& hotkey, HotkeyTransition transition) {
                 listen_for_key_releases(holds_.holding());
                 callback(hotkey, transition);
               }) {}
  ~Win32GlobalHotkeys() override {
    listen_for_key_releases(false);
    (void)unregister_all();
  }
  Win32GlobalHotkeys(const Win32GlobalHotkeys&) = delete;
  Win32GlobalHotkeys& operator=(const Win32GlobalHotkeys&) = delete;

  Status attach_window() {
    auto window = HiddenWindow::create(L"MurmeloHotkeys", [this](UINT message, WPARAM wparam, LPARAM lparam) -> std::optional<LRESULT> {
      if (message == WM_INPUT) {
        on_raw_input(reinterpret_cast<HRAWINPUT>(lparam));
        return std::nullopt;  // the default handling frees the input
      }
      if (message != WM_HOTKEY) return std::nullopt;
      on_hotkey(static_cast<int>(wparam));
      return 0;
    });
    if (!window) return fail(window.error());
    window_ = std::move(window).value();
    return done();
  }

  Status register_hotkey(const Hotkey& hotkey, HotkeyRole) override {
    const int id = next_id_++;
    if (!RegisterHotKey(window_->handle(), id, modifier_flags(hotkey.modifiers), windows_virtual_key(hotkey.key)))
      return fail("RegisterHotKey: " + describe_system_error(GetLastError()));
    registrations_[id] = hotkey;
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
    if (found != registrations_.end()) holds_.shortcut_fired(found->second);
  }

  void on_raw_input(HRAWINPUT input) {
    RAWINPUT raw{};
    UINT size = sizeof raw;
    const UINT read = GetRawInputData(input, RID_INPUT, &raw, &size, sizeof(RAWINPUTHEADER));
    if (read != static_cast<UINT>(-1) && raw.header.dwType == RIM_TYPEKEYBOARD &&
        (raw.data.keyboard.Flags & RI_KEY_BREAK) != 0) {
      holds_.key_came_up();
    }
  }

  void listen_for_key_releases(bool listen) {
    if (listen == listening_ || !window_) return;
    const RAWINPUTDEVICE keyboard{kGenericDesktopUsagePage, kKeyboardUsage,
                                  static_cast<DWORD>(listen ? RIDEV_INPUTSINK : RIDEV_REMOVE),
                                  listen ? window_->handle() : nullptr};
    // Refused, the poll alone finds the release, as it would anyway.
    if (RegisterRawInputDevices(&keyboard, 1, sizeof keyboard)) listening_ = listen;
  }

  static constexpr USHORT kGenericDesktopUsagePage = 0x01;
  static constexpr USHORT kKeyboardUsage = 0x06;

  HotkeyHolds holds_;
  bool listening_ = false;
  std::unique_ptr<HiddenWindow> window_;
  std::map<int, Hotkey> registrations_;
  int next_id_ = 1;
};

}  // namespace

Result<std::unique_ptr<GlobalHotkeys>> create_global_hotkeys(HotkeyCallback callback) {
  auto hotkeys = std::make_unique<Win32GlobalHotkeys>(std::move(callback));
  if (auto attached = hotkeys->attach_window(); !attached) return fail(attached.error());
  return std::unique_ptr<GlobalHotkeys>(std::move(hotkeys));
}

}  // namespace murmelo::platform
