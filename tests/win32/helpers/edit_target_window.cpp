// A small application for the tests: a top-level window titled by its first argument (default "Target") with
// one edit control that has the keyboard focus. It brings itself to the front, prints "ready <edit handle>" on
// its standard output and runs until its standard input closes. Copied under other names (code.exe,
// telegram.exe, ...) it stands in for those applications.
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

namespace {

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring title = argc > 1 ? argv[1] : L"Target";
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = L"MurmeloEditTarget";
  RegisterClassW(&window_class);
  HWND window = CreateWindowExW(0, window_class.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40,
                                40, 420, 160, nullptr, nullptr, instance, nullptr);
  HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL, 8, 8, 380, 100,
                              window, nullptr, instance, nullptr);
  SetForegroundWindow(window);
  SetFocus(edit);

  std::printf("ready %llu\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(edit)));
  std::fflush(stdout);
  // The test ends this program by closing its standard input.
  std::thread([window] {
    char buffer[64];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
  }).detach();

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
