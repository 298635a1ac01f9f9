// The keystroke that makes the target application paste: Ctrl+V for most, Ctrl+Shift+V in terminal emulators,
// Shift+Insert (from the PRIMARY selection) in xterm-like ones, and the user's own choice per executable first.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/app_name_lists.h"

namespace murmelo {

enum class PasteKeys { kCtrlV, kCtrlShiftV, kShiftInsert };

// "ctrl+v", "ctrl+shift+v", "shift+insert": the texts of the `paste_keys` setting.
std::string_view paste_keys_text(PasteKeys keys);
// Case and spaces around the "+" do not matter; anything else is no keystroke.
std::optional<PasteKeys> paste_keys_from_text(std::string_view text);

// What the window system tells about the target: the name the rules know it by (executable file name or a
// sandbox's application id) and its WM_CLASS instance and class names, each possibly empty.
struct PasteTargetNames {
  std::string_view application;
  std::string_view wm_instance;
  std::string_view wm_class;
};

// Lower-cased application name → keystroke.
using PasteKeyOverrides = std::map<std::string, PasteKeys>;

// The `paste_keys` setting: a JSON object, or a text holding one (the way the page stores values). Members whose
// value is not one of the three keystroke texts are left out; anything else gives no overrides.
PasteKeyOverrides paste_key_overrides_from_setting(const nlohmann::json& setting);

// The user's override for the application first, then the terminal tables (any of the three names listed), else
// Ctrl+V. Names are compared lower-cased.
PasteKeys paste_keys_for(const PasteTargetNames& target, const PasteKeyOverrides& overrides, PlatformNames platform);

// Whether Enter follows the paste, for chat windows and agents in terminals: the user's switch for every
// application, and before it their own choice per application.
struct EnterAfterPaste {
  bool everywhere = false;
  std::map<std::string, bool> per_application;  // lower-cased application name → whether to press it
  bool operator==(const EnterAfterPaste&) const = default;
};

// The switch (`enterAfterPaste`: true or "true", as the page stores it) and the `enter_after_paste` setting: a JSON
// object (or a text holding one) of application names → true or false; members of any other value are left out.
EnterAfterPaste enter_after_paste_from_settings(const nlohmann::json& switch_value, const nlohmann::json& per_application);

bool enter_after_paste_for(std::string_view application, const EnterAfterPaste& rule);

}  // namespace murmelo
