#include "platform/desktop_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "shared/temp_dir.h"

namespace murmelo::platform {
namespace {

class DesktopSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_SESSION_TYPE", "WAYLAND_DISPLAY"}) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      ::unsetenv(name);
    }
    ::setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
  }
  void TearDown() override {
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_SESSION_TYPE", "WAYLAND_DISPLAY"}) ::unsetenv(name);
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }
  // Named after the application id, as the desktop's portal looks the program up.
  std::filesystem::path entry() const { return config_.path() / "autostart" / "com.tolvar.voice.desktop"; }
  std::filesystem::path earlier_entry() const { return config_.path() / "autostart" / "murmelo.desktop"; }

  testing::TempDir config_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(DesktopSessionTest, WaylandIsToldByEitherVariable) {
  EXPECT_EQ(desktop_session(), DesktopSession::kX11);
  ::setenv("XDG_SESSION_TYPE", "wayland", 1);
  EXPECT_EQ(desktop_session(), DesktopSession::kWayland);
  ::setenv("XDG_SESSION_TYPE", "x11", 1);
  ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  EXPECT_EQ(desktop_session_text(desktop_session()), "wayland");
}

TEST_F(DesktopSessionTest, StartWithTheSystemWritesAndRemovesTheUsersAutostartEntry) {
  EXPECT_EQ(starts_with_system().value(), false);
  ASSERT_TRUE(set_starts_with_system(true));
  EXPECT_EQ(starts_with_system().value(), true);
  std::ifstream written(entry());
  std::stringstream text;
  text << written.rdbuf();
  EXPECT_NE(text.str().find("[Desktop Entry]\nType=Application\nName=Murmelo\n"), std::string::npos);
  EXPECT_NE(text.str().find("\nExec=\"/"), std::string::npos);  // this very program, by its full path
  ASSERT_TRUE(set_starts_with_system(false));
  EXPECT_EQ(starts_with_system().value(), false);
  EXPECT_FALSE(std::filesystem::exists(entry()));
  EXPECT_TRUE(set_starts_with_system(false));  // already off
}

TEST_F(DesktopSessionTest, TheEntryOfAnEarlierVersionCountsUntilTheSwitchReplacesIt) {
  std::filesystem::create_directories(entry().parent_path());
  std::ofstream(earlier_entry()) << "[Desktop Entry]\nType=Application\nExec=murmelo\n";
  EXPECT_EQ(starts_with_system().value(), true);
  ASSERT_TRUE(set_starts_with_system(true));
  EXPECT_FALSE(std::filesystem::exists(earlier_entry()));
  EXPECT_TRUE(std::filesystem::exists(entry()));
  std::ofstream(earlier_entry()) << "[Desktop Entry]\nType=Application\nExec=murmelo\n";
  ASSERT_TRUE(set_starts_with_system(false));
  EXPECT_FALSE(std::filesystem::exists(earlier_entry()));
  EXPECT_EQ(starts_with_system().value(), false);
}

TEST_F(DesktopSessionTest, AUserEntryThatHidesTheProgramIsOff) {
  std::filesystem::create_directories(entry().parent_path());
  std::ofstream(entry()) << "[Desktop Entry]\nType=Application\nExec=murmelo\nHidden=true\n";
  EXPECT_EQ(starts_with_system().value(), false);
}

}  // namespace
}  // namespace murmelo::platform
