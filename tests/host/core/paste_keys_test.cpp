/*
 * Pins which keystroke pastes into a target and whether Enter follows. The user's override for an
 * application comes first, then on Linux the known terminals, and Ctrl+V is left for the rest.
 * Settings may arrive as a JSON object or as the text of one, and entries that cannot be used are
 * dropped without losing the others.
 */
#include "core/paste_keys.h"

#include <gtest/gtest.h>

namespace murmelo {
namespace {

TEST(PasteKeys, TextsReadBackAndOddSpellingsAreAccepted) {
  for (PasteKeys keys : {PasteKeys::kCtrlV, PasteKeys::kCtrlShiftV, PasteKeys::kShiftInsert}) {
    // The parser returns an optional, so a text that does not read back at all fails this
    // comparison too.
    EXPECT_EQ(paste_keys_from_text(paste_keys_text(keys)), keys);
  }
  EXPECT_EQ(paste_keys_from_text("Ctrl + Shift + V"), PasteKeys::kCtrlShiftV);
  EXPECT_EQ(paste_keys_from_text("SHIFT+INSERT"), PasteKeys::kShiftInsert);
  // The whole combination has to match. A lone modifier, a doubled V or an unsupported pair gives
  // no value instead of the nearest known keystroke.
  for (const char* bad : {"", "ctrl", "ctrl+insert", "ctrl+v+v", "alt+v"}) {
    EXPECT_EQ(paste_keys_from_text(bad), std::nullopt) << bad;
  }
}

TEST(PasteKeys, OverridesComeFromAnObjectOrTheTextOfOne) {
  const auto expected = PasteKeyOverrides{{"myterm", PasteKeys::kCtrlShiftV}, {"oldterm", PasteKeys::kShiftInsert}};
  // "MyTerm" comes back in lower case. "bad" holds an unsupported keystroke and "number" is no
  // text, so both vanish while their neighbours stay.
  const nlohmann::json object{{"MyTerm", "ctrl+shift+v"}, {"oldterm", "Shift+Insert"}, {"bad", "ctrl+q"},
                              {"number", 3}};
  EXPECT_EQ(paste_key_overrides_from_setting(object), expected);
  EXPECT_EQ(paste_key_overrides_from_setting(object.dump()), expected);
  // In turn null, text that is not JSON, the text of an array, an array and a number. Each must
  // give an empty map without throwing.
  for (const nlohmann::json& nothing : {nlohmann::json(), nlohmann::json("not json"), nlohmann::json("[1]"),
                                        nlohmann::json::array({"xterm"}), nlohmann::json(7)}) {
    EXPECT_TRUE(paste_key_overrides_from_setting(nothing).empty()) << nothing.dump();
  }
}

TEST(PasteKeys, TheTargetChoosesTheKeystroke) {
  struct Case {
    PasteTargetNames target;
    PasteKeys keys;
  };
  // One known name can be enough, as the rows with two empty names show. If all three are empty,
  // the choice is Ctrl+V.
  const Case cases[] = {
      {{"xterm", "xterm", "XTerm"}, PasteKeys::kShiftInsert},
      {{"", "", "XTerm"}, PasteKeys::kShiftInsert},  // a renamed xterm binary still has its class
      {{"urxvt", "", ""}, PasteKeys::kShiftInsert},
      {{"lxterminal", "lxterminal", "Lxterminal"}, PasteKeys::kCtrlShiftV},
      {{"gnome-terminal-server", "gnome-terminal-server", "Gnome-terminal"}, PasteKeys::kCtrlShiftV},
      {{"kitty", "", ""}, PasteKeys::kCtrlShiftV},
      {{"wezterm-gui", "org.wezfurlong.wezterm", "org.wezfurlong.wezterm"}, PasteKeys::kCtrlShiftV},
      {{"org.gnome.Console", "", ""}, PasteKeys::kCtrlShiftV},  // a Flatpak terminal by its application id
      {{"chromium", "chromium", "Chromium"}, PasteKeys::kCtrlV},
      {{"mousepad", "mousepad", "Mousepad"}, PasteKeys::kCtrlV},
      {{"", "", ""}, PasteKeys::kCtrlV},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target.application) + " " + std::string(c.target.wm_class));
    EXPECT_EQ(paste_keys_for(c.target, {}, PlatformNames::kLinux), c.keys);
  }
  // Windows consoles take Ctrl+V.
  EXPECT_EQ(paste_keys_for({"xterm", "", ""}, {}, PlatformNames::kWindows), PasteKeys::kCtrlV);
}

TEST(PasteKeys, TheUsersChoiceForTheApplicationWins) {
  const PasteKeyOverrides overrides{{"xterm", PasteKeys::kCtrlShiftV}, {"myeditor", PasteKeys::kShiftInsert}};
  // "XTerm" finds the override stored as "xterm", which then beats the Shift+Insert that xterm
  // gets by default.
  EXPECT_EQ(paste_keys_for({"XTerm", "xterm", "XTerm"}, overrides, PlatformNames::kLinux), PasteKeys::kCtrlShiftV);
  EXPECT_EQ(paste_keys_for({"myeditor", "", ""}, overrides, PlatformNames::kLinux), PasteKeys::kShiftInsert);
  EXPECT_EQ(paste_keys_for({"notepad.exe", "", ""}, overrides, PlatformNames::kWindows), PasteKeys::kCtrlV);
}

TEST(EnterAfterPaste, TheApplicationsOwnChoiceBeatsTheSwitch) {
  const nlohmann::json per_application{{"Slack", true}, {"code", false}, {"odd", "yes"}, {"number", 1}};
  struct Case {
    // Held as JSON because the switch may be the text "true", a real true, or null, which counts
    // as off.
    nlohmann::json switch_value;
    std::string_view application;
    bool enter;
  };
  const Case cases[] = {
      {"true", "slack", true},  {"true", "CODE", false},  {"true", "gedit", true},  {true, "gedit", true},
      {"false", "slack", true}, {"false", "code", false}, {"false", "gedit", false}, {nullptr, "gedit", false},
      {"false", "odd", false},  // a value that is not true or false is no choice
      {"true", "", true},       // an unknown application follows the switch
  };
  for (const auto& c : cases) {
    // Runs every case twice, with the map as an object and as a JSON string holding the same text.
    // In both forms "CODE" finds "code" and stays without Enter although the switch is on.
    for (const nlohmann::json& stored : {per_application, nlohmann::json(per_application.dump())}) {
      EXPECT_EQ(enter_after_paste_for(c.application, enter_after_paste_from_settings(c.switch_value, stored)), c.enter)
          << c.switch_value.dump() << " " << c.application << " " << stored.dump();
    }
  }
  // An unreadable map costs only the choices per application; the switch keeps its value.
  EXPECT_EQ(enter_after_paste_from_settings("true", "not json"), (EnterAfterPaste{true, {}}));
}

}  // namespace
}  // namespace murmelo
