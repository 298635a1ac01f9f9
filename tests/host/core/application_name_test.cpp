/*
 * Checks how a program gets the name the app rules look up: an application id read from flatpak
 * info text wins, and with an empty id the last component of the executable's path is used.
 */
#include "core/application_name.h"

#include <gtest/gtest.h>

namespace murmelo {
namespace {

TEST(ApplicationName, FlatpakInfoGivesTheApplicationIdOfItsApplicationGroup) {
  struct Case {
    const char* info;
    const char* id;
  };
  const Case cases[] = {
      {"[Application]\nname=org.telegram.desktop\nruntime=runtime/org.freedesktop.Platform/x86_64/23.08\n",
       "org.telegram.desktop"},
      {"[Instance]\ninstance-id=1\n\n[Application]\r\n  name = com.slack.Slack \r\n", "com.slack.Slack"},
      // A runtime run on its own, or another group's "name", is no application.
      {"[Runtime]\nname=org.gnome.Platform\n", ""},
      {"[Instance]\nname=x\n[Application]\n# name=commented.out\nruntime=r\n", ""},
      {"", ""},
      {"name=org.outside.Group\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(flatpak_application_id(c.info), c.id) << c.info;
}

TEST(ApplicationName, ASandboxedApplicationGoesByItsIdOthersByTheirExecutable) {
  EXPECT_EQ(application_name_for_rules("/usr/bin/bwrap", "org.telegram.desktop", PlatformNames::kLinux),
            "org.telegram.desktop");
  EXPECT_EQ(application_name_for_rules("/usr/bin/xterm", "", PlatformNames::kLinux), "xterm");
  // Linux appends " (deleted)" to the link of a running program whose file was removed or
  // replaced, so the suffix must not end up in the name. The Windows name keeps its capitals and
  // its .exe.
  EXPECT_EQ(application_name_for_rules("/opt/app/code (deleted)", "", PlatformNames::kLinux), "code");
  EXPECT_EQ(application_name_for_rules("C:\\Program Files\\App\\App.exe", "", PlatformNames::kWindows), "App.exe");
}

}  // namespace
}  // namespace murmelo
