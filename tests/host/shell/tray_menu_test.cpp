#include "shell/tray_menu.h"

#include <gtest/gtest.h>

#include "shell/fake_capsule_window.h"
#include "shell/second_launch.h"
#include "shell/settings_fixture.h"

namespace murmelo::shell {
namespace {

using testing::FakeCapsuleWindow;
using testing::Journal;

class TrayMenuTest : public ::testing::Test {
 protected:
  ShellContext context() { return testing::fake_context(window_, slots_, journal_, settings_.source()); }

  Journal journal_;
  FakeCapsuleWindow window_{journal_};
  ShellSlots slots_;
  testing::SettingsFixture settings_;
  int quits_ = 0;
  QuitRequest quit_ = [this] { ++quits_; };
};

TEST_F(TrayMenuTest, TheMenuHasItsThreeItemsInOrderWithTheTooltipAndTheIcon) {
  const platform::TraySpec menu = tray_spec(context(), quit_);
  EXPECT_EQ(menu.tooltip, "Murmelo");
  ASSERT_EQ(menu.items.size(), 3U);
  EXPECT_EQ(menu.items[0].id + "=" + menu.items[0].label, "show=Show Murmelo");
  EXPECT_EQ(menu.items[1].id + "=" + menu.items[1].label, "settings=Settings");
  EXPECT_EQ(menu.items[2].id + "=" + menu.items[2].label, "quit=Quit");
  // A PNG of 256 x 256 with 8-bit RGBA: the signature, then IHDR's width, height, depth and colour type.
  ASSERT_GT(menu.icon_png.size(), 26U);
  const std::string header(menu.icon_png.begin(), menu.icon_png.begin() + 26);
  EXPECT_EQ(header.substr(1, 3), "PNG");
  EXPECT_EQ(header.substr(16, 10), std::string("\0\0\1\0\0\0\1\0\x08\x06", 10));
}

TEST_F(TrayMenuTest, EachItemDoesItsOwnThing) {
  window_.hide();
  journal_.clear();
  on_tray_menu_item(context(), "settings", quit_);
  EXPECT_EQ(journal_.entries(), (std::vector<std::string>{"event open-settings null", "show", "focus"}));
  journal_.clear();
  on_tray_menu_item(context(), "show", quit_);
  EXPECT_EQ(journal_.entries(), (std::vector<std::string>{"show", "focus"}));
  journal_.clear();
  on_tray_menu_item(context(), "nonsense", quit_);
  EXPECT_TRUE(journal_.entries().empty());
  EXPECT_EQ(quits_, 0);
  on_tray_menu_item(context(), "quit", quit_);
  EXPECT_EQ(quits_, 1);
}

TEST_F(TrayMenuTest, ALeftClickHidesAVisibleCapsuleAndShowsAndFocusesAHiddenOne) {
  on_tray_left_click(context());
  EXPECT_FALSE(window_.visible());
  on_tray_left_click(context());
  EXPECT_TRUE(window_.visible());
  EXPECT_EQ(journal_.entries(), (std::vector<std::string>{"hide", "show", "focus"}));
}

TEST_F(TrayMenuTest, ASecondLaunchShowsPlacesRaisesAndFocusesInThatOrder) {
  window_.put({100, 100}, {320, 460});
  on_second_launch(context(), {"/somewhere", {"murmelo", "--ignored"}}, [](DictateRequest) { FAIL(); });
  EXPECT_EQ(journal_.entries(),
            (std::vector<std::string>{"show", "unminimize", "position 920,960", "size 80x46", "transparency",
                                      "topmost", "transparency", "focus"}));
}

// The compositor's key binding runs the launch while the user types elsewhere: the focus must stay there.
TEST_F(TrayMenuTest, ASecondLaunchThatDictatesLeavesTheCapsuleAndTheFocusAlone) {
  window_.hide();
  journal_.clear();
  std::vector<DictateRequest> dictated;
  const DictateHandler dictate = [&dictated](DictateRequest request) { dictated.push_back(request); };
  on_second_launch(context(), {"/", {"murmelo", "--dictate", "press"}}, dictate);
  on_second_launch(context(), {"/", {"murmelo", "--dictate=release"}}, dictate);
  on_second_launch(context(), {"/", {"murmelo", "--dictate", "louder"}}, dictate);
  EXPECT_EQ(dictated, (std::vector<DictateRequest>{DictateRequest::kPress, DictateRequest::kRelease}));
  EXPECT_TRUE(journal_.entries().empty());
  EXPECT_FALSE(window_.visible());
}

}  // namespace
}  // namespace murmelo::shell
