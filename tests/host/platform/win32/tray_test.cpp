// The notification-area icon with the program's own PNG, and the routing of its window messages: the left
// button's release and the menu's items reach their handlers.
#include "platform/tray.h"

#include <gtest/gtest.h>
#include <windows.h>  // first: the other system headers need its types
#include <shellapi.h>

#include <vector>

#include "shared/temp_dir.h"

namespace murmelo::platform {
namespace {

constexpr UINT kTrayNotification = WM_APP + 2;

TEST(Win32Tray, ShowsThePngIconAndRoutesClicksAndMenuItems) {
  const std::string png = testing::read_file(MURMELO_TEST_TRAY_ICON);
  ASSERT_GT(png.size(), 100u);
  std::vector<std::string> chosen;
  int left_clicks = 0;
  TraySpec tray_spec{"Murmelo",
                {reinterpret_cast<const std::uint8_t*>(png.data()), png.size()},
                {{"show", "Show Murmelo"}, {"settings", "Settings"}, {"quit", "Quit"}},
                [&](std::string_view id) { chosen.emplace_back(id); },
                [&] { ++left_clicks; }};
  auto tray = create_tray(tray_spec);
  ASSERT_TRUE(tray) << tray.error();

  const HWND window = FindWindowW(L"MurmeloTray", nullptr);
  ASSERT_NE(window, nullptr);
  SendMessageW(window, kTrayNotification, 1, WM_LBUTTONDOWN);
  EXPECT_EQ(left_clicks, 0);  // a click counts on release
  SendMessageW(window, kTrayNotification, 1, WM_LBUTTONUP);
  EXPECT_EQ(left_clicks, 1);
  SendMessageW(window, WM_COMMAND, 2, 0);
  SendMessageW(window, WM_COMMAND, 3, 0);
  SendMessageW(window, WM_COMMAND, 9, 0);  // not an item of the menu
  EXPECT_EQ(chosen, (std::vector<std::string>{"settings", "quit"}));
}

// Explorer's restart is played by removing the icon behind the tray's back and announcing a new taskbar: the
// notification area only modifies an icon it has.
TEST(Win32Tray, TheIconComesBackWhenTheTaskbarIsCreatedAgain) {
  const std::string png = testing::read_file(MURMELO_TEST_TRAY_ICON);
  auto tray = create_tray({"Murmelo", {reinterpret_cast<const std::uint8_t*>(png.data()), png.size()},
                           {{"quit", "Quit"}}, nullptr, nullptr});
  ASSERT_TRUE(tray) << tray.error();
  const HWND window = FindWindowW(L"MurmeloTray", nullptr);
  ASSERT_NE(window, nullptr);
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof icon;
  icon.hWnd = window;
  icon.uID = 1;
  icon.uFlags = NIF_TIP;
  wcscpy_s(icon.szTip, L"Murmelo");
  ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &icon));
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &icon));
  ASSERT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &icon));

  SendMessageW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &icon));
}

TEST(Win32Tray, AnImageThatIsNoIconFailsTheTray) {
  const std::uint8_t not_png[] = {1, 2, 3, 4};
  auto tray = create_tray({"Murmelo", not_png, {{"quit", "Quit"}}, nullptr, nullptr});
  ASSERT_FALSE(tray);
  EXPECT_TRUE(tray.error().starts_with("tray icon image: ")) << tray.error();
}

}  // namespace
}  // namespace murmelo::platform
