// The context rules over what Windows reports for real windows of other processes: renamed copies of the
// target helper stand in for the applications.
#include "services/app_context_command.h"

#include <gtest/gtest.h>

#include "base/win32/wide_text.h"
#include "platform/foreground_window.h"
#include "shared/temp_dir.h"
#include "win32_test_support.h"

namespace murmelo::services {
namespace {

using testing::TargetWindow;
using testing::TempDir;
using testing::helper_program;
using testing::wait_until;

// One row of the table. The name becomes the suffix of the test's name, so it must be unique and
// made of letters, digits or underscores; expected is the context while the password question is
// still unanswered.
struct ContextCase {
  const char* name;
  const char* executable;
  const wchar_t* title;
  AppContext expected;
};

class Win32AppContext : public ::testing::TestWithParam<ContextCase> {};

TEST_P(Win32AppContext, FromTheImageNameAndTitleOfTheForegroundWindow) {
  const ContextCase& c = GetParam();
  // Declared before the target and so destroyed after it: Windows refuses to delete the image of a
  // running process.
  TempDir dir;
  const auto copy = dir / c.executable;
  std::filesystem::copy_file(helper_program("edit_target_window"), copy);
  TargetWindow target(copy, c.title);
  ASSERT_NE(target.edit, nullptr);
  // The new window comes to the front in its own time, and everything below asks about whichever
  // window is in front.
  ASSERT_TRUE(wait_until([&] { return GetForegroundWindow() == target.top_level(); }));

  auto windows = platform::open_window_system();
  const auto window = windows->foreground_window();
  ASSERT_TRUE(window);
  EXPECT_EQ(windows->owning_process(*window), target.process.id());
  // The leading backslash makes the match cover the whole file name, not just its end.
  EXPECT_TRUE(windows->executable_path(target.process.id()).ends_with(std::string("\\") + c.executable));
  EXPECT_EQ(windows->title(*window), to_utf8(c.title));
  // An unknown answer leaves the decision to the image name and the title.
  EXPECT_EQ(active_app_context(*windows, [] { return PasswordFieldAnswer::kUnknown; }), c.expected);
  // A definite answer from UI Automation raises any context to "password".
  EXPECT_EQ(active_app_context(*windows, [] { return PasswordFieldAnswer::kYes; }), AppContext::kPassword);
}

// The two chrome.exe rows differ only in title: the one with outlook.live.com gives email, the
// other kOther. CODE.EXE gives the same context as code.exe, so letter case must not matter.
INSTANTIATE_TEST_SUITE_P(
    RenamedCopies, Win32AppContext,
    ::testing::Values(ContextCase{"Editor", "code.exe", L"main.cpp - Visual Studio Code", AppContext::kCode},
                      ContextCase{"Messenger", "telegram.exe", L"Telegram", AppContext::kMessenger},
                      ContextCase{"PasswordManager", "keepass.exe", L"Database.kdbx - KeePass", AppContext::kPassword},
                      ContextCase{"WebMailInABrowser", "chrome.exe", L"Входящие - outlook.live.com - Google Chrome",
                                  AppContext::kEmail},
                      ContextCase{"OtherPageInABrowser", "chrome.exe", L"Новости - Google Chrome", AppContext::kOther},
                      ContextCase{"UpperCaseName", "CODE.EXE", L"Visual Studio Code", AppContext::kCode}),
    [](const auto& row) { return std::string(row.param.name); });

// Of 400 letters 255 remain, counted in wide characters before the conversion; in UTF-8 that is
// 510 bytes, as this letter takes two.
TEST(Win32WindowSystem, LongTitlesAreCutToWhatTheBufferHolds) {
  const std::wstring long_title(400, L'ж');
  TargetWindow target(helper_program("edit_target_window"), long_title);
  ASSERT_NE(target.edit, nullptr);
  auto windows = platform::open_window_system();
  EXPECT_EQ(windows->title(reinterpret_cast<platform::WindowId>(target.top_level())),
            to_utf8(std::wstring(255, L'ж')));
  // Process id 0 is the system's idle process, which cannot be opened; the path is then empty.
  EXPECT_EQ(windows->executable_path(0), "");
}

}  // namespace
}  // namespace murmelo::services
