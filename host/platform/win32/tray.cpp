// Shell_NotifyIcon with a popup menu on the right button and the left click reported on button release.
#include "platform/tray.h"

#include <windows.h>  // first: the other system headers need its types
#include <shellapi.h>

#include "base/log.h"
#include "base/win32/wide_text.h"
#include "platform/win32/message_window.h"

namespace murmelo::platform {
namespace {

// Puts an icon in the notification area and turns clicks and menu choices into the callbacks of a
// TraySpec. create() builds the menu, the icon and a hidden window, then names that window to the
// shell as the icon's message target. From then on input arrives through on_message. The filled
// data_ stays in the object because adding, re-adding and deleting the icon all use it.
constexpr UINT kTrayMessage = WM_APP + 2;
constexpr UINT kFirstCommand = 1;

struct IconHandle {
  HICON icon = nullptr;
  ~IconHandle() {
    if (icon != nullptr) DestroyIcon(icon);
  }
};

struct MenuHandle {
  HMENU menu = nullptr;
  ~MenuHandle() {
    if (menu != nullptr) DestroyMenu(menu);
  }
};

class NotifyIconTray : public Tray {
 public:
  explicit NotifyIconTray(const TraySpec& tray_spec) : spec_(tray_spec) {}
  ~NotifyIconTray() override {
    // Runs before the members are destroyed, so the shell drops the icon while its window and
    // image still exist.
    if (added_) Shell_NotifyIconW(NIM_DELETE, &data_);
  }
  NotifyIconTray(const NotifyIconTray&) = delete;
  NotifyIconTray& operator=(const NotifyIconTray&) = delete;

  Status create() {
    menu_.menu = CreatePopupMenu();
    if (menu_.menu == nullptr) return fail("CreatePopupMenu: " + describe_system_error(GetLastError()));
    // Command ids follow the item order: item 0 gets 1, item 2 gets 3. on_message subtracts
    // kFirstCommand to get back to the index.
    UINT command = kFirstCommand;
    for (const TrayMenuItem& item : spec_.items) {
      if (!AppendMenuW(menu_.menu, MF_STRING, command++, to_wide(item.label).c_str()))
        return fail("AppendMenu " + item.id + ": " + describe_system_error(GetLastError()));
    }
    // A PNG resource image: Windows reads the 256 x 256 RGBA picture as the icon's own data.
    icon_.icon = CreateIconFromResourceEx(const_cast<BYTE*>(spec_.icon_png.data()),
                                          static_cast<DWORD>(spec_.icon_png.size()), TRUE, 0x00030000, 0, 0,
                                          LR_DEFAULTCOLOR);
    if (icon_.icon == nullptr) return fail("tray icon image: " + describe_system_error(GetLastError()));

    auto window = HiddenWindow::create(L"MurmeloTray", [this](UINT message, WPARAM wparam, LPARAM lparam) {
      return on_message(message, wparam, lparam);
    });
    if (!window) return fail(window.error());
    window_ = std::move(window).value();

    data_.cbSize = sizeof data_;
    data_.hWnd = window_->handle();
    data_.uID = 1;
    data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data_.uCallbackMessage = kTrayMessage;
    data_.hIcon = icon_.icon;
    // _TRUNCATE shortens a long tooltip to what fits before the terminating null instead of
    // treating it as an error.
    wcsncpy_s(data_.szTip, ARRAYSIZE(data_.szTip), to_wide(spec_.tooltip).c_str(), _TRUNCATE);
    if (!Shell_NotifyIconW(NIM_ADD, &data_)) return fail("Shell_NotifyIcon: the notification area refused the icon");
    added_ = true;
    return done();
  }

 private:
  std::optional<LRESULT> on_message(UINT message, WPARAM wparam, LPARAM lparam) {
    // A restarted Explorer has a new notification area without our icon; it tells every top-level window.
    if (message == taskbar_created_) {
      if (!Shell_NotifyIconW(NIM_ADD, &data_)) log_line("[tray]", "the new notification area refused the icon");
      return 0;
    }
    if (message == WM_COMMAND) {
      // The subtraction is unsigned, so a command of 0 wraps to a huge index, which the size check
      // rejects.
      const UINT index = LOWORD(wparam) - kFirstCommand;
      if (index < spec_.items.size() && spec_.on_menu_item) spec_.on_menu_item(spec_.items[index].id);
      return 0;
    }
    if (message != kTrayMessage) return std::nullopt;
    // Without a NIM_SETVERSION call the shell passes the mouse message itself in lparam.
    switch (LOWORD(lparam)) {
      case WM_LBUTTONUP:
        if (spec_.on_left_click) spec_.on_left_click();
        break;
      case WM_RBUTTONUP:
        show_menu();
        break;
      default:
        break;
    }
    return 0;
  }

  void show_menu() {
    POINT cursor;
    GetCursorPos(&cursor);
    // Without the foreground the menu would not close when the user clicks elsewhere.
    SetForegroundWindow(window_->handle());
    // Returns only once the menu has closed. The choice is not the return value here: it arrives
    // as WM_COMMAND in on_message.
    TrackPopupMenu(menu_.menu, TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, window_->handle(), nullptr);
    // The empty message forces a task switch to this window; without it the next menu may close as
    // soon as it opens.
    PostMessageW(window_->handle(), WM_NULL, 0, 0);
  }

  TraySpec spec_;
  MenuHandle menu_;
  IconHandle icon_;
  std::unique_ptr<HiddenWindow> window_;
  // Registered during construction, before create() makes the window. The id is known only at run
  // time, so on_message tests it with an if, not a case.
  const UINT taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  NOTIFYICONDATAW data_{};
  bool added_ = false;
};

}  // namespace

Result<std::unique_ptr<Tray>> create_tray(const TraySpec& tray_spec) {
  auto tray = std::make_unique<NotifyIconTray>(tray_spec);
  if (auto created = tray->create(); !created) return fail(created.error());
  return std::unique_ptr<Tray>(std::move(tray));
}

}  // namespace murmelo::platform
