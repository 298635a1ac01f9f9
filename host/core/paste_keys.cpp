/*
 * Decides which keystroke pastes into an application and whether Enter follows. Settings are read
 * from JSON into maps keyed by lower-cased application name, and the lookups lower-case the
 * target's names in the same way, so the two sides meet. Malformed settings never raise an error
 * here: they just leave fewer entries or none.
 */
#include "core/paste_keys.h"

#include <algorithm>
#include <array>

#include "core/unicode_text.h"

namespace murmelo {
namespace {

struct KeysText {
  PasteKeys keys;
  std::string_view text;
};
// Serves both directions, keystroke to text and text to keystroke. The texts must stay lower-case
// and without spaces, because input is brought to that form before it is compared.
constexpr std::array<KeysText, 3> kKeysTexts{{{PasteKeys::kCtrlV, "ctrl+v"},
                                              {PasteKeys::kCtrlShiftV, "ctrl+shift+v"},
                                              {PasteKeys::kShiftInsert, "shift+insert"}}};

// Decoding is lossy, so a name with broken UTF-8 still gives a usable text instead of failing.
std::string lowered(std::string_view text) { return encode_utf8(to_lower_unicode(decode_utf8_lossy(text))); }

// A per-application setting: a JSON object, or a text holding one (the way the page stores values); else empty.
nlohmann::json object_setting(const nlohmann::json& setting) {
  nlohmann::json object = setting;
  // With exceptions turned off, text that is not JSON parses to a discarded value, which is no
  // object and so becomes the empty object below.
  if (setting.is_string()) object = nlohmann::json::parse(setting.get<std::string>(), nullptr, false);
  return object.is_object() ? object : nlohmann::json::object();
}

// The target's names may be empty, and an empty name must not count as listed.
bool lists(NameList names, std::string_view name) {
  return !name.empty() && std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::string_view paste_keys_text(PasteKeys keys) {
  for (const auto& entry : kKeysTexts) {
    if (entry.keys == keys) return entry.text;
  }
  return kKeysTexts.front().text;
}

std::optional<PasteKeys> paste_keys_from_text(std::string_view text) {
  std::string compact;
  // Spaces and tabs are dropped wherever they stand: " Ctrl + V " becomes "ctrl+v".
  for (char c : lowered(text)) {
    if (c != ' ' && c != '\t') compact += c;
  }
  for (const auto& entry : kKeysTexts) {
    if (entry.text == compact) return entry.keys;
  }
  return std::nullopt;
}

PasteKeyOverrides paste_key_overrides_from_setting(const nlohmann::json& setting) {
  PasteKeyOverrides overrides;
  // Kept in a named variable because items() only refers to the object; a temporary would be gone
  // before the loop ran.
  const nlohmann::json object = object_setting(setting);
  for (const auto& [application, value] : object.items()) {
    if (!value.is_string()) continue;
    // Names that differ only in case share one entry and the later one wins. Object keys are
    // visited in sorted order, so "kitty" overrides "Kitty".
    if (auto keys = paste_keys_from_text(value.get<std::string>())) overrides[lowered(application)] = *keys;
  }
  return overrides;
}

PasteKeys paste_keys_for(const PasteTargetNames& target, const PasteKeyOverrides& overrides, PlatformNames platform) {
  const std::string application = lowered(target.application);
  if (auto chosen = overrides.find(application); chosen != overrides.end()) return chosen->second;
  const std::array<std::string, 3> names{application, lowered(target.wm_instance), lowered(target.wm_class)};
  const TerminalNameLists& terminals = terminal_name_lists(platform);
  auto any_listed = [&names](NameList list) {
    return std::any_of(names.begin(), names.end(), [list](const std::string& name) { return lists(list, name); });
  };
  // Checked first, so a target found in both lists gets Shift+Insert.
  if (any_listed(terminals.shift_insert)) return PasteKeys::kShiftInsert;
  if (any_listed(terminals.ctrl_shift_v)) return PasteKeys::kCtrlShiftV;
  return PasteKeys::kCtrlV;
}

EnterAfterPaste enter_after_paste_from_settings(const nlohmann::json& switch_value, const nlohmann::json& per_application) {
  EnterAfterPaste rule;
  rule.everywhere = switch_value == true || switch_value == "true";
  const nlohmann::json object = object_setting(per_application);
  for (const auto& [application, value] : object.items()) {
    if (value.is_boolean()) rule.per_application[lowered(application)] = value.get<bool>();
  }
  return rule;
}

bool enter_after_paste_for(std::string_view application, const EnterAfterPaste& rule) {
  const auto chosen = rule.per_application.find(lowered(application));
  // A stored false counts as a choice too: it turns Enter off for that application even when the
  // general switch is on.
  return chosen != rule.per_application.end() ? chosen->second : rule.everywhere;
}

}  // namespace murmelo
