// `murmelo --dictate press|release|toggle`: a launch that drives the running program's dictation hotkey instead
// of showing the capsule, for desktops where the compositor's own key bindings stand in for a global hotkey.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace murmelo {

enum class DictateRequest { kPress, kRelease, kToggle };

inline constexpr std::string_view kDictateOption = "--dictate";

// The request among a launch's arguments (the program's own name first), as "--dictate press" or
// "--dictate=press"; no value when the launch asks none. An unknown or missing word is an error that says which
// words there are.
Result<std::optional<DictateRequest>> dictate_request_from_arguments(const std::vector<std::string>& arguments);

std::string_view dictate_request_text(DictateRequest request);

}  // namespace murmelo
