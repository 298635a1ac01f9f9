#include "core/shortcut_trigger.h"

#include <gtest/gtest.h>

namespace murmelo {
namespace {

TEST(ShortcutTrigger, WritesModifiersInTheSpecificationsOrderAndTheKeysymName) {
  struct Case {
    const char* hotkey;
    const char* trigger;
  };
  const Case cases[] = {
      {"Ctrl+Shift+Space", "CTRL+SHIFT+space"},
      {"shift + ctrl + l", "CTRL+SHIFT+l"},
      {"Super+Alt+F9", "ALT+LOGO+F9"},
      {"F12", "F12"},
      {"Meta+Control+Alt+Shift+Z", "CTRL+ALT+SHIFT+LOGO+z"},
  };
  for (const auto& c : cases) {
    const auto hotkey = parse_hotkey_text(c.hotkey);
    ASSERT_TRUE(hotkey) << c.hotkey;
    EXPECT_EQ(shortcut_trigger_text(*hotkey), c.trigger) << c.hotkey;
  }
}

}  // namespace
}  // namespace murmelo
