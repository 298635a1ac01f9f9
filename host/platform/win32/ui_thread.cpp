// The event loop is the thread's Windows message loop; tasks from other threads wait in a queue and are run by a
// hidden window's message, so they interleave with window, tray and hotkey messages in arrival order. Delayed tasks
// are thread timers (SetTimer without a window), dispatched by the same loop.
#include "platform/ui_thread.h"

#include <windows.h>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>

#include "platform/win32/message_window.h"

namespace murmelo::platform {
namespace {

constexpr UINT kRunTasks = WM_APP + 1;

std::mutex tasks_mutex;
std::deque<std::function<void()>> pending_tasks;
std::atomic<HWND> task_window{nullptr};
std::atomic<DWORD> loop_thread{0};
std::atomic<bool> loop_running{false};

// Timer id to its task; only the event-loop thread sets and fires these timers.
std::map<UINT_PTR, std::function<void()>> timer_tasks;

void CALLBACK run_timer_task(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  auto found = timer_tasks.find(id);
  if (found == timer_tasks.end()) return;
  std::function<void()> task = std::move(found->second);
  timer_tasks.erase(found);
  task();
}

void run_pending_tasks() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(tasks_mutex);
      if (pending_tasks.empty()) return;
      task = std::move(pending_tasks.front());
      pending_tasks.pop_front();
    }
    task();
  }
}

}  // namespace

Status init_ui() {
  // Geometry is in physical pixels on every monitor, whatever its scale.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  static auto window = HiddenWindow::create(L"MurmeloUiTasks", [](UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message != kRunTasks) return std::nullopt;
    run_pending_tasks();
    return 0;
  });
  if (!window) return fail(window.error());
  loop_thread = GetCurrentThreadId();
  task_window = window.value()->handle();
  // Tasks queued before the window existed.
  PostMessageW(task_window, kRunTasks, 0, 0);
  return done();
}

void post_to_ui_thread(std::function<void()> task) {
  {
    std::lock_guard lock(tasks_mutex);
    pending_tasks.push_back(std::move(task));
  }
  if (HWND window = task_window.load()) PostMessageW(window, kRunTasks, 0, 0);
}

void post_to_ui_thread_after(std::chrono::milliseconds delay, std::function<void()> task) {
  const UINT_PTR id = SetTimer(nullptr, 0, static_cast<UINT>(delay.count()), run_timer_task);
  if (id == 0) {  // no timer left: late is better than never
    post_to_ui_thread(std::move(task));
    return;
  }
  timer_tasks[id] = std::move(task);
}

int run_ui_loop() {
  loop_running = true;
  MSG message;
  int code = 0;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      code = static_cast<int>(message.wParam);
      break;
    }
    if (got < 0) break;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  loop_running = false;
  return code;
}

bool quit_ui_loop(int code) {
  if (!loop_running) return false;
  if (GetCurrentThreadId() == loop_thread) {
    PostQuitMessage(code);
    return true;
  }
  return PostThreadMessageW(loop_thread, WM_QUIT, static_cast<WPARAM>(code), 0) != FALSE;
}

}  // namespace murmelo::platform
