#include "platform/linux/accessible_focus.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace murmelo::platform {
namespace {

// A Wayland session with a native window in front: no X11 window is active, and the accessibility layer's focus
// names the application.
class AccessibleFocusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"DISPLAY", "XDG_SESSION_TYPE", "WAYLAND_DISPLAY"}) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    publish_focused_process(0);
    for (const char* name : {"DISPLAY", "XDG_SESSION_TYPE", "WAYLAND_DISPLAY"}) ::unsetenv(name);
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }

  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(AccessibleFocusTest, AWaylandSessionsForegroundIsTheFocusedApplication) {
  ::setenv("XDG_SESSION_TYPE", "wayland", 1);
  auto windows = open_window_system();
  EXPECT_FALSE(windows->foreground_window()) << "nothing known yet";

  publish_focused_process(static_cast<ProcessId>(getpid()));
  const auto window = windows->foreground_window();
  ASSERT_TRUE(window);
  EXPECT_EQ(windows->owning_process(*window), static_cast<ProcessId>(getpid()));
  EXPECT_NE(windows->executable_path(windows->owning_process(*window)).find("murmelo_host_tests"), std::string::npos);
  EXPECT_EQ(windows->title(*window), "");
  windows->bring_to_front(*window);  // already in front: nothing to do, and nothing breaks
}

TEST_F(AccessibleFocusTest, AnX11SessionKeepsToTheWindowSystem) {
  publish_focused_process(static_cast<ProcessId>(getpid()));
  EXPECT_FALSE(open_window_system()->foreground_window());
}

}  // namespace
}  // namespace murmelo::platform
