// The capsule window's Win32 side with a blank page in place of WebView2: its styles, showing without activation,
// the no-activate switch, the topmost reassertion, the transparency fix (which Wine does not implement), geometry,
// a change of monitor scale and visibility.
#include "platform/capsule_window.h"

#include <gtest/gtest.h>

#include "platform/win32/page_view.h"
#include "win32_test_support.h"

namespace murmelo::platform {
namespace {

using testing::TargetWindow;
using testing::helper_program;
using testing::wait_until;

class BlankPageView : public WindowPageView {
 public:
  void fit_to_parent() override { ++fits; }
  void focus_page() override { ++focus_moves; }
  void set_bridge_handler(BridgeHandler) override {}
  void emit(std::string_view, const nlohmann::json&) override {}
  void load() override {}
  int fits = 0;
  int focus_moves = 0;
};

std::unique_ptr<CapsuleWindow> make_capsule(BlankPageView** page = nullptr) {
  auto window = create_capsule_window_with({"Tolvar", {80, 46}}, [page](HWND) -> Result<std::unique_ptr<WindowPageView>> {
    auto view = std::make_unique<BlankPageView>();
    if (page != nullptr) *page = view.get();
    return std::unique_ptr<WindowPageView>(std::move(view));
  });
  EXPECT_TRUE(window) << (window ? "" : window.error());
  return window ? std::move(window).value() : nullptr;
}

HWND hwnd_of(const CapsuleWindow& window) { return reinterpret_cast<HWND>(window.native_handle()); }

TEST(Win32CapsuleWindow, IsPlacedBeforeItIsSeenAndShowingNeverTakesTheKeyboard) {
  TargetWindow user_app(helper_program("edit_target_window"));
  ASSERT_NE(user_app.edit, nullptr);
  ASSERT_TRUE(wait_until([&] { return GetForegroundWindow() == user_app.top_level(); }));

  BlankPageView* page = nullptr;
  auto capsule = make_capsule(&page);
  ASSERT_TRUE(capsule);
  const HWND window = hwnd_of(*capsule);
  const auto ex_style = static_cast<std::uint64_t>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  EXPECT_NE(ex_style & WS_EX_TOPMOST, 0u);
  EXPECT_NE(ex_style & WS_EX_TOOLWINDOW, 0u);  // no taskbar button
  EXPECT_NE(ex_style & WS_EX_NOACTIVATE, 0u);  // from its creation, before the shell restyles it
  EXPECT_EQ(capsule->is_visible(), false);     // not seen until placed and shown

  ASSERT_TRUE(capsule->set_position({400, 300}));
  capsule->show();
  EXPECT_EQ(capsule->is_visible(), true);
  EXPECT_EQ(GetForegroundWindow(), user_app.top_level());
  // The page shows the capsule after every paste: the application pasted into keeps the keyboard.
  capsule->hide();
  capsule->show();
  wait_until([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(GetForegroundWindow(), user_app.top_level());
  EXPECT_EQ(GetFocus(), nullptr);  // the test thread's windows hold no keyboard focus

  const ActivationStyle off = capsule->set_activating(false);
  EXPECT_EQ(off.before, ex_style);
  EXPECT_EQ(off.after, ex_style | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW);
  EXPECT_EQ(static_cast<std::uint64_t>(GetWindowLongPtrW(window, GWL_EXSTYLE)), off.after);
  capsule->reassert_topmost();
  capsule->apply_transparency_fix();
  EXPECT_EQ(GetForegroundWindow(), user_app.top_level());
  EXPECT_EQ(page->focus_moves, 0);

  const ActivationStyle on = capsule->set_activating(true);
  EXPECT_EQ(on.before, off.after);
  EXPECT_EQ(on.after & WS_EX_NOACTIVATE, 0u);
  EXPECT_NE(on.after & WS_EX_TOOLWINDOW, 0u);
  EXPECT_TRUE(capsule->set_focus());
  EXPECT_TRUE(wait_until([&] { return GetForegroundWindow() == window; }));
  EXPECT_EQ(page->focus_moves, 1);  // the keyboard goes into the page, not only onto the window
}

TEST(Win32CapsuleWindow, FollowsTheSizeWindowsSuggestsForANewMonitorScale) {
  BlankPageView* page = nullptr;
  auto capsule = make_capsule(&page);
  ASSERT_TRUE(capsule);
  const int fits_before = page->fits;
  RECT suggested{500, 400, 500 + 160, 400 + 92};
  SendMessageW(hwnd_of(*capsule), WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(capsule->outer_position()->x, 500);
  EXPECT_EQ(capsule->outer_position()->y, 400);
  EXPECT_EQ(capsule->inner_size()->width, 160u);
  EXPECT_EQ(capsule->inner_size()->height, 92u);
  EXPECT_GT(page->fits, fits_before);  // the page follows the window
}

TEST(Win32CapsuleWindow, PlacesSizesHidesAndReportsItsMonitor) {
  auto capsule = make_capsule();
  ASSERT_TRUE(capsule);
  ASSERT_TRUE(capsule->set_position({300, 200}));
  ASSERT_TRUE(capsule->set_size({120, 50}));
  const auto position = capsule->outer_position();
  const auto size = capsule->inner_size();
  ASSERT_TRUE(position && size);
  EXPECT_EQ(position->x, 300);
  EXPECT_EQ(position->y, 200);
  EXPECT_EQ(size->width, 120u);
  EXPECT_EQ(size->height, 50u);
  EXPECT_EQ(capsule->outer_size()->width, 120u);  // no frame: outer and inner agree

  const auto monitor = capsule->current_monitor();
  ASSERT_TRUE(monitor);
  const auto primary = capsule->primary_monitor();
  ASSERT_TRUE(primary);
  EXPECT_EQ(monitor->bounds.width, primary->bounds.width);
  EXPECT_EQ(monitor->bounds.width, static_cast<std::uint32_t>(GetSystemMetrics(SM_CXSCREEN)));
  ASSERT_TRUE(monitor->work_area);
  EXPECT_LE(monitor->work_area->height, monitor->bounds.height);
  EXPECT_GT(capsule->scale_factor(), 0.0);

  capsule->hide();
  EXPECT_EQ(capsule->is_visible(), false);
  capsule->show();
  capsule->unminimize();
  EXPECT_EQ(capsule->is_visible(), true);
}

TEST(Win32CapsuleWindow, AWindowWithoutItsPageIsNoWindow) {
  auto failed = create_capsule_window_with({"Tolvar", {80, 46}}, [](HWND) -> Result<std::unique_ptr<WindowPageView>> {
    return fail("no web view here");
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "no web view here");
  EXPECT_EQ(FindWindowW(L"MurmeloCapsule", nullptr), nullptr);
}

}  // namespace
}  // namespace murmelo::platform
