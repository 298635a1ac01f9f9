// The whole paste into another program's edit control: clipboard, focus hand-back and SendInput Ctrl+V.
#include "services/paste.h"

#include <gtest/gtest.h>

#include "platform/clipboard.h"
#include "platform/foreground_window.h"
#include "platform/key_injection.h"
#include "win32_test_support.h"

namespace murmelo::services {
namespace {

using testing::TargetWindow;
using testing::helper_program;
using testing::wait_until;

TEST(Win32Paste, TextArrivesInTheLastForeignWindowAndTheClipboardComesBack) {
  TargetWindow target(helper_program("edit_target_window"));
  ASSERT_NE(target.edit, nullptr);
  ASSERT_TRUE(wait_until([&] { return GetForegroundWindow() == target.top_level(); }));

  auto last_foreign = std::make_shared<LastForeignWindow>();
  auto windows = std::shared_ptr<platform::WindowSystem>(platform::open_window_system());
  sample_foreground(*windows, platform::own_process_id(), *last_foreign);
  ASSERT_EQ(last_foreign->get(), reinterpret_cast<platform::WindowId>(target.top_level()));

  std::shared_ptr<platform::Clipboard> clipboard = platform::open_system_clipboard();
  ASSERT_TRUE(clipboard->set_text("the user's clipboard"));
  std::vector<std::function<void()>> restores;
  PasteDeps deps{clipboard, platform::open_key_injector(), windows, last_foreign, sleeping_pause(),
                 [&](std::function<void()> job) { restores.push_back(std::move(job)); }};

  ASSERT_TRUE(paste_text(deps, "Диктовка: hello", false));
  EXPECT_TRUE(wait_until([&] { return target.text() == L"Диктовка: hello"; })) << "edit holds: " << target.text().size();
  EXPECT_EQ(clipboard->text().value(), "Диктовка: hello");

  ASSERT_EQ(restores.size(), 1u);
  restores.front()();
  EXPECT_EQ(clipboard->text().value(), "the user's clipboard");
}

}  // namespace
}  // namespace murmelo::services
