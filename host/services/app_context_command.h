// get_active_app_context: the kind of application in front, from its executable and title, raised to "password"
// when its focused element is a password field.
#pragma once

#include <functional>
#include <memory>

#include "core/app_context_rules.h"
#include "core/command_table.h"
#include "platform/foreground_window.h"

namespace murmelo::services {

// Asks whether the focused element is a password field; kUnknown when it cannot tell in time.
using PasswordQuestion = std::function<PasswordFieldAnswer()>;

// "other" whenever the foreground window, its process or its executable cannot be told; the question is then
// not asked.
AppContext active_app_context(platform::WindowSystem& windows, const PasswordQuestion& is_password_field);

void add_app_context_command(CommandTable& table, std::shared_ptr<platform::WindowSystem> windows,
                             PasswordQuestion is_password_field);

}  // namespace murmelo::services
