// What the Windows backend's tests share: bounded waits, the helper programs built beside the test program, and
// a helper process that is always ended, even when the test fails.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/win32/unique_handle.h"
#include "platform/app_paths.h"

namespace murmelo::testing {

// Dispatches this thread's window messages while it waits, so windows made by the test stay responsive.
inline bool wait_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

inline std::filesystem::path helper_program(const std::string& name) {
  return *platform::executable_folder() / ("murmelo_" + name + ".exe");
}

// A helper program with its standard input and output on pipes. Closing the input asks it to end; the
// destructor does that, waits a moment, and terminates it if it is still there.
class HelperProcess {
 public:
  HelperProcess(const std::filesystem::path& program, const std::vector<std::wstring>& arguments) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
    CreatePipe(&in_read, &in_write, &inheritable, 0);
    CreatePipe(&out_read, &out_write, &inheritable, 0);
    SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    input_.reset(in_write);
    output_.reset(out_read);
    UniqueHandle child_in(in_read), child_out(out_write);

    std::wstring command_line = L"\"" + program.wstring() + L"\"";
    for (const auto& argument : arguments) command_line += L" \"" + argument + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in.get();
    startup.hStdOutput = child_out.get();
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    if (CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
      process_.reset(info.hProcess);
      CloseHandle(info.hThread);
      id_ = info.dwProcessId;
    }
  }
  ~HelperProcess() {
    input_.reset();
    if (process_ && WaitForSingleObject(process_.get(), 3000) != WAIT_OBJECT_0) TerminateProcess(process_.get(), 1);
  }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  bool started() const { return static_cast<bool>(process_); }
  DWORD id() const { return id_; }

  // One line of the helper's output, without its line break; nothing when it ends first.
  std::optional<std::string> read_line() {
    std::string line;
    char c = 0;
    DWORD got = 0;
    while (ReadFile(output_.get(), &c, 1, &got, nullptr) && got == 1) {
      if (c == '\n') return line;
      if (c != '\r') line.push_back(c);
    }
    return std::nullopt;
  }

  // Exit code once the helper has ended within the limit.
  std::optional<DWORD> wait_for_exit(DWORD limit_ms = 10000) {
    if (WaitForSingleObject(process_.get(), limit_ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    return code;
  }

 private:
  UniqueHandle process_;
  UniqueHandle input_;
  UniqueHandle output_;
  DWORD id_ = 0;
};

// The edit-control target: started, in front, and its edit control's handle known.
struct TargetWindow {
  explicit TargetWindow(const std::filesystem::path& program, const std::wstring& title = L"Target")
      : process(program, {title}) {
    if (!process.started()) return;
    const auto line = process.read_line();
    if (line && line->starts_with("ready ")) edit = reinterpret_cast<HWND>(std::stoull(line->substr(6)));
  }
  HWND top_level() const { return GetAncestor(edit, GA_ROOT); }
  std::wstring text() const {
    wchar_t buffer[512] = {};
    SendMessageW(edit, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer));
    return buffer;
  }

  HelperProcess process;
  HWND edit = nullptr;
};

}  // namespace murmelo::testing
