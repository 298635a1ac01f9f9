#include "platform/win32/message_window.h"

#include "base/win32/wide_text.h"

namespace murmelo::platform {

Result<std::unique_ptr<HiddenWindow>> HiddenWindow::create(const wchar_t* class_name, MessageHandler handler) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = class_name;
  // A second window of the same class reuses the registration.
  if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return fail("RegisterClassEx: " + describe_system_error(GetLastError()));
  std::unique_ptr<HiddenWindow> owner(new HiddenWindow(std::move(handler)));
  // A top-level window that is never shown, not a message-only one: hotkeys and broadcasts reach it as well.
  owner->window_ = CreateWindowExW(WS_EX_TOOLWINDOW, class_name, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                   instance, owner.get());
  if (owner->window_ == nullptr) return fail("CreateWindowEx: " + describe_system_error(GetLastError()));
  return owner;
}

HiddenWindow::~HiddenWindow() {
  if (window_ != nullptr) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

LRESULT CALLBACK HiddenWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* owner = reinterpret_cast<HiddenWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (owner != nullptr && owner->handler_) {
    if (auto answer = owner->handler_(message, wparam, lparam)) return *answer;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace murmelo::platform
