#include "services/foreground_application.h"

#include "core/application_name.h"

namespace murmelo::services {

std::string application_name(platform::WindowSystem& windows, platform::WindowId window) {
  const platform::ProcessId process = windows.owning_process(window);
  if (process == 0) return {};
  const std::string sandbox_id = windows.sandbox_application_id(process);
  // Inside a sandbox the executable is the sandbox's own business: its id alone names the application.
  const std::string image_path = sandbox_id.empty() ? windows.executable_path(process) : std::string();
  return application_name_for_rules(image_path, sandbox_id, kHostPlatformNames);
}

}  // namespace murmelo::services
