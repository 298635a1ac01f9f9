// What the shell's parts share: the capsule window (made before anything else runs), the event loop's timers, the
// settings store and the way events reach the page.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/capsule_window.h"
#include "services/settings_commands.h"
#include "shell/shell_slots.h"

namespace murmelo::shell {

// Runs a task once on the event-loop thread after a delay (platform::post_to_ui_thread_after).
using UiTimer = std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;
using EventEmitter = std::function<void(std::string_view event, const nlohmann::json& payload)>;

struct ShellContext {
  platform::CapsuleWindow& window;
  ShellSlots* slots = nullptr;
  UiTimer post_to_ui_after;
  services::StoreSource store;
  EventEmitter emit;
};

}  // namespace murmelo::shell
