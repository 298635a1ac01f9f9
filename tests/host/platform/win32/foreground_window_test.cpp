// The foreground window as the Windows backend reports it: the waiting thread sleeps in its message loop until the
// out-of-context event hook reports that another program's window came to the front.
#include "platform/foreground_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "win32_test_support.h"

namespace murmelo::platform {
namespace {

using testing::TargetWindow;
using testing::helper_program;
using testing::wait_until;

TEST(Win32ForegroundWindow, AWaitEndsWhenAnotherProgramsWindowComesToTheFront) {
  std::promise<DWORD> listening;
  std::atomic<int> changes = 0;
  std::thread waiter([&] {
    auto windows = open_window_system();
    // The first call starts listening and answers at once.
    if (!windows->wait_for_foreground_change()) {
      listening.set_value(0);
      return;
    }
    listening.set_value(GetCurrentThreadId());
    while (windows->wait_for_foreground_change()) ++changes;
  });
  const DWORD waiter_id = listening.get_future().get();
  ASSERT_NE(waiter_id, 0U) << "the foreground hook could not be set";

  TargetWindow target(helper_program("edit_target_window"));
  ASSERT_NE(target.edit, nullptr);
  ASSERT_TRUE(wait_until([&] { return GetForegroundWindow() == target.top_level(); }));
  const bool reported = wait_until([&] { return changes > 0; });
  auto windows = open_window_system();
  EXPECT_EQ(windows->foreground_window(), static_cast<WindowId>(reinterpret_cast<UINT_PTR>(target.top_level())));

  // A quit message ends the waiter's message loop, so the thread ends whether or not the hook fired.
  PostThreadMessageW(waiter_id, WM_QUIT, 0, 0);
  waiter.join();
  EXPECT_TRUE(reported) << "no foreground change was reported";
}

}  // namespace
}  // namespace murmelo::platform
