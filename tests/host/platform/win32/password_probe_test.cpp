// The UIA worker as it starts here. Under Wine UI Automation's class is not registered: the probe cannot be made,
// the worker ends, and the context command still answers from the rules within the caller's 50 ms.
#include "platform/password_probe.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/foreground_window.h"
#include "services/app_context_command.h"
#include "services/password_worker.h"
#include "win32_test_support.h"

namespace murmelo::services {
namespace {

using testing::TargetWindow;
using testing::helper_program;
using testing::wait_until;

TEST(Win32PasswordProbe, WithoutUiAutomationTheRulesStillAnswer) {
  std::mutex mutex;
  std::optional<std::string> failure;
  std::atomic<bool> opened{false};
  auto worker = PasswordWorker::start([&]() {
    auto probe = platform::open_password_probe();
    {
      std::lock_guard lock(mutex);
      if (!probe) failure = probe.error();
    }
    opened = true;
    return probe;
  });
  ASSERT_TRUE(wait_until([&] { return opened.load(); }));
  {
    std::lock_guard lock(mutex);
    if (!failure) GTEST_SKIP() << "UI Automation is available on this system";
    EXPECT_TRUE(failure->starts_with("CoCreateInstance(CUIAutomation) не удался: ")) << *failure;
    EXPECT_TRUE(failure->ends_with(" — детект по UIA отключён")) << *failure;
    EXPECT_NE(failure->find("0x80040154"), std::string::npos) << *failure;
  }

  TargetWindow target(helper_program("edit_target_window"), L"Notes");
  ASSERT_NE(target.edit, nullptr);
  ASSERT_TRUE(wait_until([&] { return GetForegroundWindow() == target.top_level(); }));
  auto windows = platform::open_window_system();
  const auto answer = [&] { return worker->ask(std::chrono::milliseconds(50)); };
  EXPECT_EQ(answer(), PasswordFieldAnswer::kUnknown);
  EXPECT_EQ(active_app_context(*windows, answer), AppContext::kOther);
}

}  // namespace
}  // namespace murmelo::services
