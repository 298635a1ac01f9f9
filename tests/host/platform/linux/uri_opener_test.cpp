/*
 * Opens addresses through a small desktop of the test's own and checks what the started program
 * receives. The fixture points the XDG folders at a temporary home, where a script is registered
 * for one link scheme; the script writes its environment and address to a file that the test polls
 * for. The toolkit switches are set in this process before the opening, so the test can compare
 * what the capsule sees with what the browser inherits.
 */
#include "platform/uri_opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/linux/toolkit_environment.h"
#include "shared/temp_dir.h"

namespace murmelo::platform {
namespace {

// Saved and cleared before each test and put back after it; the list covers what SetUp sets as
// well as what the toolkit switches change.
constexpr const char* kVariables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "GDK_GL",
                                      "WEBKIT_DISABLE_DMABUF_RENDERER"};

// A desktop whose only handler of murmelo-test: links is a script that writes down its environment and address.
class UriOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) {
      // Copied into strings before the unsetenv, as the pointer from getenv need not stay valid
      // after it. A variable that was not set is not saved, and so stays unset after TearDown.
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      ::unsetenv(name);
    }
    const auto data = home_.path() / "data";
    std::filesystem::create_directories(data / "applications");
    std::filesystem::create_directories(home_.path() / "config");
    const auto script = home_.path() / "browser.sh";
    // The script writes to a .tmp file and renames it at the end, so once the final name exists
    // its content is complete.
    testing::write_file(script, "#!/bin/sh\nenv > '" + out_.string() + ".tmp'\nprintf 'address=%s\\n' \"$1\" >> '" +
                                    out_.string() + ".tmp'\nmv '" + out_.string() + ".tmp' '" + out_.string() + "'\n");
    ::chmod(script.c_str(), 0755);
    // The %u in Exec becomes the address, which the script reads as its first argument.
    testing::write_file(data / "applications" / "murmelo-test-browser.desktop",
                        "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + script.string() +
                            " %u\nMimeType=x-scheme-handler/murmelo-test;\nNoDisplay=true\n");
    testing::write_file(home_.path() / "config" / "mimeapps.list",
                        "[Default Applications]\nx-scheme-handler/murmelo-test=murmelo-test-browser.desktop\n");
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_.path() / "config").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (home_.path() / "none").c_str(), 1);
  }
  void TearDown() override {
    for (const char* name : kVariables) ::unsetenv(name);
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }

  // What the browser was started with, once it has written it down.
  std::optional<std::string> browser_saw() const {
    // 200 rounds of 50 ms give the browser about 10 seconds.
    for (int waited = 0; waited < 200; ++waited) {
      if (std::filesystem::exists(out_)) return testing::read_file(out_);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  }

  // Must stay above out_, whose initializer uses it: members are initialized in the order of their
  // declaration.
  testing::TempDir home_;
  std::filesystem::path out_ = home_.path() / "browser-saw";
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(UriOpenerTest, TheBrowserGetsTheUsersEnvironmentWithoutTheCapsulesDrawingSwitches) {
  struct Case {
    const char* users_gdk_gl;  // nullptr: the user set nothing
    const char* capsule_sees;
    const char* browser_sees;  // the line the browser's environment holds for GDK_GL, or nullptr for none
  };
  // With nothing set by the user, the capsule sees "disable" and the browser gets no GDK_GL at
  // all; a user's own "egl" reaches both unchanged.
  for (const Case& c : {Case{nullptr, "disable", nullptr}, Case{"egl", "egl", "GDK_GL=egl\n"}}) {
    SCOPED_TRACE(c.users_gdk_gl ? c.users_gdk_gl : "unset");
    // Without this the second case would find the first one's file and return at once with the old
    // answer.
    std::filesystem::remove(out_);
    // The case before leaves its switches in this process, where they would pass for the user's
    // own settings.
    if (c.users_gdk_gl) ::setenv("GDK_GL", c.users_gdk_gl, 1); else ::unsetenv("GDK_GL");
    ::unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");

    set_toolkit_environment();
    ASSERT_NE(std::getenv("GDK_GL"), nullptr);
    EXPECT_STREQ(std::getenv("GDK_GL"), c.capsule_sees);
    EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");

    ASSERT_TRUE(open_uri_in_browser("murmelo-test:page?a=1"));
    const auto saw = browser_saw();
    ASSERT_TRUE(saw) << "the browser was not started";
    EXPECT_NE(saw->find("address=murmelo-test:page?a=1\n"), std::string::npos) << *saw;
    EXPECT_EQ(saw->find("WEBKIT_DISABLE_DMABUF_RENDERER="), std::string::npos) << *saw;
    if (c.browser_sees) {
      EXPECT_NE(saw->find(c.browser_sees), std::string::npos) << *saw;
    } else {
      EXPECT_EQ(saw->find("GDK_GL="), std::string::npos) << *saw;
    }
  }
}

// The fixture registers a handler for murmelo-test only, and its XDG_DATA_DIRS names a folder that
// is never created, so system-wide handlers stay out of the search.
TEST_F(UriOpenerTest, AnAddressNoProgramOpensIsAnError) {
  EXPECT_FALSE(open_uri_in_browser("murmelo-nothing-opens-this:x"));
}

}  // namespace
}  // namespace murmelo::platform
