// A first instance of the program that hangs: it holds the instance mutex and has the hand-over window, but the
// window's thread serves no messages. It then runs murmelo.exe from its own folder as the second launch, prints
// what that launch wrote and exits with its exit code. A launch still running after a minute (a second capsule) is
// ended and reported.
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

#include "base/win32/wide_text.h"
#include "platform/app_paths.h"

namespace {

std::wstring own_folder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

}  // namespace

int main() {
  const std::string id = murmelo::platform::kAppIdentifier;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, murmelo::to_wide("Local\\" + id + ".instance").c_str());
  if (mutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) return 10;
  const std::wstring class_name = murmelo::to_wide("MurmeloInstance-" + id);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = class_name.c_str();
  if (RegisterClassW(&window_class) == 0) return 11;
  HANDLE window_made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread([&] {
    CreateWindowExW(WS_EX_TOOLWINDOW, class_name.c_str(), L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                    window_class.hInstance, nullptr);
    SetEvent(window_made);
    Sleep(INFINITE);  // the hung event loop
  }).detach();
  WaitForSingleObject(window_made, INFINITE);

  SECURITY_ATTRIBUTES inherited{sizeof(inherited), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherited, 0)) return 12;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  std::wstring command = L"\"" + own_folder() + L"murmelo.exe\"";
  PROCESS_INFORMATION launch{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &launch))
    return 13;
  CloseHandle(write_end);

  std::thread relay([read_end] {
    char buffer[512];
    DWORD got = 0;
    while (ReadFile(read_end, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
      std::fwrite(buffer, 1, got, stdout);
      std::fflush(stdout);
    }
  });
  if (WaitForSingleObject(launch.hProcess, 60000) != WAIT_OBJECT_0) {
    std::printf("the second launch still runs beside the hung instance\n");
    TerminateProcess(launch.hProcess, 99);
    WaitForSingleObject(launch.hProcess, INFINITE);
  }
  relay.join();
  DWORD code = 0;
  GetExitCodeProcess(launch.hProcess, &code);
  std::printf("the second launch ended with %lu\n", static_cast<unsigned long>(code));
  return static_cast<int>(code);
}
