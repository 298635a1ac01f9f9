#include "services/app_context_command.h"

#include <gtest/gtest.h>

#include "services/foreground_tracker.h"

namespace murmelo::services {
namespace {

// Image paths as this build's platform reports them; the names follow its own lists.
#ifdef _WIN32
constexpr char kEditor[] = "C:\\Program Files\\Microsoft VS Code\\Code.exe";
constexpr char kBrowser[] = "C:\\Program Files\\Mozilla Firefox\\firefox.exe";
#else
constexpr char kEditor[] = "/usr/bin/code";
constexpr char kBrowser[] = "/usr/lib/firefox/firefox";
#endif

class FakeWindows : public platform::WindowSystem {
 public:
  std::optional<platform::WindowId> foreground_window() override { return window; }
  platform::ProcessId owning_process(platform::WindowId) override { return process; }
  std::string executable_path(platform::ProcessId) override { return path; }
  std::string sandbox_application_id(platform::ProcessId) override { return sandbox_id; }
  std::string title(platform::WindowId) override { return window_title; }
  void bring_to_front(platform::WindowId) override {}

  std::optional<platform::WindowId> window = 5;
  platform::ProcessId process = 42;
  std::string path = kEditor;
  std::string sandbox_id;
  std::string window_title = "main.cpp - murmelo";
};

TEST(ActiveAppContext, RulesFirstThenTheFocusedField) {
  struct Case {
    const char* name;
    std::optional<platform::WindowId> window;
    platform::ProcessId process;
    std::string path;
    std::string title;
    PasswordFieldAnswer field;
    const char* expected;
    bool asks;
  };
  const Case cases[] = {
      {"no foreground window", std::nullopt, 42, kEditor, "", PasswordFieldAnswer::kYes, "other", false},
      {"owner unknown", 5, 0, kEditor, "", PasswordFieldAnswer::kYes, "other", false},
      {"executable unreadable", 5, 42, "", "", PasswordFieldAnswer::kYes, "other", false},
      {"editor", 5, 42, kEditor, "main.cpp", PasswordFieldAnswer::kNo, "code", true},
      {"editor, question timed out", 5, 42, kEditor, "main.cpp", PasswordFieldAnswer::kUnknown, "code", true},
      {"password box in an editor", 5, 42, kEditor, "main.cpp", PasswordFieldAnswer::kYes, "password", true},
      {"title word wins without a question", 5, 42, kBrowser, "Reset your password",
       PasswordFieldAnswer::kNo, "password", false},
      {"browser on web mail", 5, 42, kBrowser, "Inbox (3) - Mail", PasswordFieldAnswer::kNo,
       "email", true},
#ifndef _WIN32
      {"replaced binary", 5, 42, "/usr/bin/thunderbird (deleted)", "", PasswordFieldAnswer::kNo, "email", true},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWindows windows;
    windows.window = c.window;
    windows.process = c.process;
    windows.path = c.path;
    windows.window_title = c.title;
    bool asked = false;
    auto context = active_app_context(windows, [&] {
      asked = true;
      return c.field;
    });
    EXPECT_EQ(app_context_text(context), c.expected);
    EXPECT_EQ(asked, c.asks);
  }
}

#ifndef _WIN32
// Inside a Flatpak sandbox the executable may be anything (bwrap, a wrapper script): the application id decides.
TEST(ActiveAppContext, ASandboxedApplicationIsKnownByItsId) {
  FakeWindows windows;
  windows.path = "/usr/bin/bwrap";
  windows.sandbox_id = "org.telegram.desktop";
  windows.window_title = "Telegram";
  EXPECT_EQ(active_app_context(windows, [] { return PasswordFieldAnswer::kNo; }), AppContext::kMessenger);
  windows.path.clear();
  windows.sandbox_id = "org.keepassxc.KeePassXC";
  EXPECT_EQ(active_app_context(windows, [] { return PasswordFieldAnswer::kNo; }), AppContext::kPassword);
}
#endif

TEST(ActiveAppContext, CommandAnswersTheContextText) {
  CommandTable table;
  add_app_context_command(table, std::make_shared<FakeWindows>(), [] { return PasswordFieldAnswer::kUnknown; });
  EXPECT_EQ(table.invoke("get_active_app_context", nlohmann::json::object()).value(), "code");
}

TEST(ForegroundTracker, RemembersOnlyWindowsOfOtherPrograms) {
  FakeWindows windows;
  LastForeignWindow slot;
  windows.process = 100;  // the program itself
  sample_foreground(windows, 100, slot);
  EXPECT_FALSE(slot.get());
  windows.process = 42;
  sample_foreground(windows, 100, slot);
  EXPECT_EQ(slot.get(), 5u);
  windows.window = std::nullopt;
  sample_foreground(windows, 100, slot);
  EXPECT_EQ(slot.get(), 5u);  // kept while nothing or the capsule is in front
}

}  // namespace
}  // namespace murmelo::services
