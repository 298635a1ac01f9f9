#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "base/win32/unique_handle.h"
#include "base/win32/wide_text.h"

namespace murmelo::platform {
namespace {

TEST(Win32SingleInstance, LaterLaunchesHandTheirFolderAndArgumentsToTheFirst) {
  // An identifier of this test run only, so that no other program's instance is involved.
  const std::string id = "com.tolvar.voice.test-" + std::to_string(GetCurrentProcessId());
  auto first = claim_single_instance(id, {"C:\\first", {"murmelo.exe"}});
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first.value().primary);

  std::vector<SecondLaunch> seen;
  auto early = claim_single_instance(id, {"C:\\Папка с пробелами", {"murmelo.exe", "--flag", "ünï code"}});
  ASSERT_TRUE(early) << early.error();
  EXPECT_FALSE(early.value().primary);
  EXPECT_TRUE(seen.empty());

  // A launch that came before the callback waits for it.
  first.value().primary->on_second_launch([&](SecondLaunch launch) { seen.push_back(std::move(launch)); });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].working_directory, "C:\\Папка с пробелами");
  EXPECT_EQ(seen[0].arguments, (std::vector<std::string>{"murmelo.exe", "--flag", "ünï code"}));

  auto late = claim_single_instance(id, {"C:\\late", {}});
  ASSERT_TRUE(late) << late.error();
  EXPECT_FALSE(late.value().primary);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].working_directory, "C:\\late");
  EXPECT_TRUE(seen[1].arguments.empty());
}

// Another instance holds the mutex but takes no hand-over: it has no window yet, or the thread of its window serves
// no messages (a hung event loop). The launch must end with the kind the program stops on, not run beside it.
TEST(Win32SingleInstance, AnInstanceThatDoesNotAnswerEndsTheLaunchWithItsKind) {
  const std::string id = "com.tolvar.voice.test-hung-" + std::to_string(GetCurrentProcessId());
  const std::wstring class_name = to_wide("MurmeloInstance-" + id);
  UniqueHandle held(CreateMutexW(nullptr, FALSE, to_wide("Local\\" + id + ".instance").c_str()));
  ASSERT_TRUE(held);

  auto no_window = claim_single_instance(id, {"C:\\", {"murmelo.exe"}});
  ASSERT_FALSE(no_window);
  EXPECT_EQ(no_window.error_code(), kInstanceDoesNotAnswer) << no_window.error();

  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = class_name.c_str();
  ASSERT_NE(RegisterClassW(&window_class), 0);
  UniqueHandle window_made(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread hung([&] {
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, class_name.c_str(), L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  window_class.hInstance, nullptr);
    SetEvent(window_made.get());
    WaitForSingleObject(release.get(), INFINITE);  // serves no message meanwhile
    DestroyWindow(window);
  });
  WaitForSingleObject(window_made.get(), INFINITE);
  const bool window_found = FindWindowW(class_name.c_str(), nullptr) != nullptr;
  auto hung_window = claim_single_instance(id, {"C:\\", {"murmelo.exe"}});
  SetEvent(release.get());
  hung.join();
  EXPECT_TRUE(window_found);
  ASSERT_FALSE(hung_window);
  EXPECT_EQ(hung_window.error_code(), kInstanceDoesNotAnswer) << hung_window.error();
  EXPECT_NE(hung_window.error(), no_window.error());  // it found the window and sent to it
}

}  // namespace
}  // namespace murmelo::platform
