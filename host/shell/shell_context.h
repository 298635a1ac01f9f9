// What the shell's parts share: the capsule window (absent until it exists), the event-loop thread, the settings
// store and the way events reach the page.
#pragma once

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/capsule_window.h"
#include "services/settings_commands.h"
#include "shell/shell_slots.h"

namespace murmelo::shell {

using UiPoster = std::function<void(std::function<void()>)>;
using EventEmitter = std::function<void(std::string_view event, const nlohmann::json& payload)>;

struct ShellContext {
  platform::CapsuleWindow* window = nullptr;
  ShellSlots* slots = nullptr;
  UiPoster post_to_ui;
  services::StoreSource store;
  EventEmitter emit;
};

}  // namespace murmelo::shell
