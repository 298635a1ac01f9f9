#include "platform/foreground_window.h"

#include <windows.h>

#include "base/win32/unique_handle.h"
#include "base/win32/wide_text.h"

namespace murmelo::platform {
namespace {

constexpr DWORD kImagePathUnits = 512;
constexpr int kTitleUnits = 256;

HWND to_hwnd(WindowId window) { return reinterpret_cast<HWND>(static_cast<UINT_PTR>(window)); }

// Set by the foreground hook of the thread that waits; the hook runs inside that thread's GetMessageW.
thread_local bool foreground_changed = false;

void CALLBACK on_foreground_event(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
  foreground_changed = true;
}

// Windows file names may hold lone surrogates; such a name cannot be told apart, so it counts as no name while
// the folder stays readable.
std::string image_path_text(std::wstring_view path) {
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), nullptr, 0,
                          nullptr, nullptr) > 0)
    return to_utf8(path);
  const size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring_view::npos ? std::string() : to_utf8(path.substr(0, separator + 1));
}

class Win32WindowSystem : public WindowSystem {
 public:
  ~Win32WindowSystem() override {
    if (hook_ != nullptr) UnhookWinEvent(hook_);
  }

  std::optional<WindowId> foreground_window() override {
    HWND window = GetForegroundWindow();
    if (window == nullptr) return std::nullopt;
    return static_cast<WindowId>(reinterpret_cast<UINT_PTR>(window));
  }

  ProcessId owning_process(WindowId window) override {
    DWORD process = 0;
    GetWindowThreadProcessId(to_hwnd(window), &process);
    return process;
  }

  std::string executable_path(ProcessId process) override {
    UniqueHandle handle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process));
    if (!handle) return {};
    wchar_t path[kImagePathUnits];
    DWORD length = kImagePathUnits;
    if (!QueryFullProcessImageNameW(handle.get(), 0, path, &length)) return {};
    return image_path_text({path, length});
  }

  std::string title(WindowId window) override {
    wchar_t text[kTitleUnits];
    const int length = GetWindowTextW(to_hwnd(window), text, kTitleUnits);
    return length > 0 ? to_utf8({text, static_cast<size_t>(length)}) : std::string();
  }

  void bring_to_front(WindowId window) override {
    HWND handle = to_hwnd(window);
    ShowWindow(handle, SW_SHOW);
    BringWindowToTop(handle);
    SetForegroundWindow(handle);
  }

  // An out-of-context event hook: the thread sleeps in GetMessageW until Windows reports a new foreground window.
  bool wait_for_foreground_change() override {
    if (hook_ == nullptr) {
      hook_ = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, on_foreground_event, 0, 0,
                              WINEVENT_OUTOFCONTEXT);
      return hook_ != nullptr;
    }
    foreground_changed = false;
    MSG message;
    while (!foreground_changed) {
      if (GetMessageW(&message, nullptr, 0, 0) <= 0) return false;
      DispatchMessageW(&message);
    }
    return true;
  }

 private:
  HWINEVENTHOOK hook_ = nullptr;
};

}  // namespace

std::unique_ptr<WindowSystem> open_window_system() { return std::make_unique<Win32WindowSystem>(); }

ProcessId own_process_id() { return GetCurrentProcessId(); }

}  // namespace murmelo::platform
