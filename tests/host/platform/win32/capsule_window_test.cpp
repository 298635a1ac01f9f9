// The capsule window's Win32 side with a blank page in place of WebView2: its styles, the no-activate switch, the
// topmost reassertion, the transparency fix (which Wine does not implement), geometry and visibility.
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
  void set_bridge_handler(BridgeHandler) override {}
  void emit(std::string_view, const nlohmann::json&) override {}
  void run_script(std::string) override {}
  void add_startup_script(std::string) override {}
  void add_message_sink(std::string, std::function<void(std::string)>) override {}
  void load() override {}
  int fits = 0;
};

std::unique_ptr<CapsuleWindow> make_capsule() {
  auto window = create_capsule_window_with({"Tolvar", {80, 46}}, [](HWND) -> Result<std::unique_ptr<WindowPageView>> {
    return std::unique_ptr<WindowPageView>(std::make_unique<BlankPageView>());
  });
  EXPECT_TRUE(window) << (window ? "" : window.error());
  return window ? std::move(window).value() : nullptr;
}

HWND hwnd_of(const CapsuleWindow& window) { return reinterpret_cast<HWND>(window.native_handle()); }

TEST(Win32CapsuleWindow, AppearsTopmostWithoutTakingTheFocusAndSwitchesItsActivation) {
  TargetWindow user_app(helper_program("edit_target_window"));
  ASSERT_NE(user_app.edit, nullptr);
  ASSERT_TRUE(wait_until([&] { return GetForegroundWindow() == user_app.top_level(); }));

  auto capsule = make_capsule();
  ASSERT_TRUE(capsule);
  const HWND window = hwnd_of(*capsule);
  const auto ex_style = static_cast<std::uint64_t>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  EXPECT_NE(ex_style & WS_EX_TOPMOST, 0u);
  EXPECT_NE(ex_style & WS_EX_TOOLWINDOW, 0u);  // no taskbar button
  EXPECT_EQ(capsule->is_visible(), true);
  EXPECT_EQ(GetForegroundWindow(), user_app.top_level());

  const ActivationStyle off = capsule->set_activating(false);
  EXPECT_EQ(off.before, ex_style);
  EXPECT_EQ(off.after, ex_style | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW);
  EXPECT_EQ(static_cast<std::uint64_t>(GetWindowLongPtrW(window, GWL_EXSTYLE)), off.after);
  capsule->reassert_topmost();
  capsule->apply_transparency_fix();
  EXPECT_EQ(GetForegroundWindow(), user_app.top_level());

  const ActivationStyle on = capsule->set_activating(true);
  EXPECT_EQ(on.before, off.after);
  EXPECT_EQ(on.after & WS_EX_NOACTIVATE, 0u);
  EXPECT_NE(on.after & WS_EX_TOOLWINDOW, 0u);
  EXPECT_TRUE(capsule->set_focus());
  EXPECT_TRUE(wait_until([&] { return GetForegroundWindow() == window; }));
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
