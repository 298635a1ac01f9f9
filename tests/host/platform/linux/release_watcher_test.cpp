#include "platform/linux/release_watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace murmelo::platform {
namespace {

using namespace std::chrono_literals;

// A display nobody serves: the watcher's own connection fails as it would when the server refuses more clients.
constexpr char kNoDisplay[] = ":9971";

TEST(ReleaseWatcher, WithoutItsOwnConnectionTheKeysReleaseEventEndsTheHold) {
  std::mutex mutex;
  std::vector<std::string> released;
  testing::internal::CaptureStderr();
  {
    ReleaseWatcher watcher(
        [&](const Hotkey& hotkey, HotkeyTransition transition) {
          std::lock_guard lock(mutex);
          if (transition == HotkeyTransition::kReleased) released.push_back(canonical_hotkey_text(hotkey));
        },
        kNoDisplay);
    std::this_thread::sleep_for(300ms);  // the connection has failed by now
    const Hotkey space = *parse_hotkey_text("Ctrl+Shift+Space");
    const Hotkey letter = *parse_hotkey_text("Ctrl+Shift+L");
    ASSERT_TRUE(watcher.begin_hold({space, 65}));
    EXPECT_FALSE(watcher.begin_hold({space, 65}));  // auto-repeat's presses
    ASSERT_TRUE(watcher.begin_hold({letter, 46}));
    std::this_thread::sleep_for(150ms);
    watcher.key_released(46);
    {
      std::lock_guard lock(mutex);
      EXPECT_EQ(released, std::vector<std::string>{"shift+control+KeyL"});
    }
    watcher.key_released(65);
    {
      std::lock_guard lock(mutex);
      EXPECT_EQ(released, (std::vector<std::string>{"shift+control+KeyL", "shift+control+Space"}));
    }
    EXPECT_TRUE(watcher.begin_hold({space, 65}));  // the next press is a new hold
  }
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[hotkey] no X connection of its own"), std::string::npos);
}

}  // namespace
}  // namespace murmelo::platform
