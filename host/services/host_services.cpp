#include "services/host_services.h"

#include <chrono>

#include "base/atomic_file.h"
#include "platform/app_paths.h"
#include "platform/paste_route.h"
#include "platform/resource_folder.h"
#include "platform/save_dialog.h"
#include "platform/ui_thread.h"
#include "services/agent_bridge.h"
#include "services/app_context_command.h"
#include "services/clipboard_commands.h"
#include "services/desktop_commands.h"
#include "services/file_commands.h"
#include "services/password_worker.h"
#include "services/paste.h"
#include "services/settings_access.h"

namespace murmelo::services {
namespace {

PasteKeyOverrides user_paste_key_overrides() {
  auto store = user_settings_store();
  return store ? paste_key_overrides_from_setting(store->get_member("paste_keys")) : PasteKeyOverrides{};
}

}  // namespace

void start_host_services(CommandTable& table, const DesktopPaths& paths) {
  constexpr auto kPasswordAnswerLimit = std::chrono::milliseconds(50);

  auto password_worker = PasswordWorker::start(platform::open_password_probe);

  auto bridge = std::make_shared<AgentBridge>(
      ResourceRoots{platform::executable_folder(), platform::resource_folder()}, platform::start_child_process,
      [](std::function<void()> task) { platform::post_to_ui_thread_after(kAgentBridgeIdleEnd, std::move(task)); });

  auto last_foreign = std::make_shared<LastForeignWindow>();
  start_foreground_tracker(last_foreign);

  const platform::PasteRoute route = platform::open_paste_route(paths.paste, paths.clipboard);
  std::shared_ptr<platform::WindowSystem> windows = platform::open_window_system();
  add_clipboard_commands(table, route.clipboard);
  // The pastes run one after another on a thread of their own, with a window-system connection of their own.
  add_paste_commands(table, {route.clipboard, route.keys, platform::open_window_system(), last_foreign,
                             sleeping_pause(), detached_thread(), route.primary, user_paste_key_overrides,
                             on_job_thread(std::make_shared<JobThread>(), platform::post_to_ui_thread)});
  add_app_context_command(table, windows, [password_worker] { return password_worker->ask(kPasswordAnswerLimit); });
  add_agent_bridge_commands(table, bridge, platform::resource_folder);
  add_desktop_commands(table, paths.notices);
  add_file_commands(table, platform::choose_save_path, replace_file_atomically);
}

}  // namespace murmelo::services
