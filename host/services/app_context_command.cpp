#include "services/app_context_command.h"

#include <string>

#include "services/foreground_application.h"

namespace murmelo::services {

AppContext active_app_context(platform::WindowSystem& windows, const PasswordQuestion& is_password_field) {
  auto window = windows.foreground_window();
  if (!window) return AppContext::kOther;
  const std::string name = application_name(windows, *window);
  if (name.empty()) return AppContext::kOther;
  AppContext context = app_context_from_rules(name, windows.title(*window), kHostPlatformNames);
  if (context == AppContext::kPassword) return context;
  return app_context_with_password_field(context, is_password_field());
}

void add_app_context_command(CommandTable& table, std::shared_ptr<platform::WindowSystem> windows,
                             PasswordQuestion is_password_field) {
  table.add("get_active_app_context", {}, [windows, is_password_field](const CommandArgs&) -> CommandResult {
    return nlohmann::json(std::string(app_context_text(active_app_context(*windows, is_password_field))));
  });
}

}  // namespace murmelo::services
