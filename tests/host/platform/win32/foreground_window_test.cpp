// The Windows foreground watch: the waiting thread listens through an out-of-context event hook and sleeps in its
// message loop. Wine sets the hook but never reports EVENT_SYSTEM_FOREGROUND (neither for another program's window nor
// for one of this process), so what runs here is the listening and the end of the wait; the report itself needs
// Windows.
#include "platform/foreground_window.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "win32_test_support.h"

namespace murmelo::platform {
namespace {

TEST(Win32ForegroundWindow, TheFirstWaitAnswersOnceListeningAndAQuitMessageEndsTheNext) {
  std::promise<DWORD> listening;
  std::promise<bool> next_wait;
  std::thread waiter([&] {
    auto windows = open_window_system();
    if (!windows->wait_for_foreground_change()) {
      listening.set_value(0);
      return;
    }
    listening.set_value(GetCurrentThreadId());
    next_wait.set_value(windows->wait_for_foreground_change());
  });
  const DWORD waiter_id = listening.get_future().get();
  ASSERT_NE(waiter_id, 0U) << "the foreground hook could not be set";
  auto ended = next_wait.get_future();
  // The thread may not have reached its message loop yet; its queue keeps the message until it does.
  ASSERT_TRUE(testing::wait_until([&] { return PostThreadMessageW(waiter_id, WM_QUIT, 0, 0) != FALSE; }));
  ASSERT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(ended.get());
  waiter.join();
}

}  // namespace
}  // namespace murmelo::platform
