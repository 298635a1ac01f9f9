#include "shell/capsule_app.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "base/log.h"
#include "core/app_config.h"
#include "core/content_security_policy.h"
#include "core/trace_steps.h"
#include "platform/app_paths.h"
#include "platform/desktop_session.h"
#include "platform/resource_folder.h"
#include "platform/session_offers.h"
#include "platform/single_instance.h"
#include "platform/tray.h"
#include "platform/ui_thread.h"
#include "platform/uri_opener.h"
#include "services/config_commands.h"
#include "services/host_services.h"
#include "services/microphone_commands.h"
#include "services/settings_access.h"
#include "services/settings_commands.h"
#include "shell/capsule_commands.h"
#include "shell/capsule_focus.h"
#include "shell/capsule_placement.h"
#include "shell/capsule_visibility.h"
#include "shell/hotkey_service.h"
#include "shell/hotkey_sources.h"
#include "shell/insert_text_command.h"
#include "shell/page_additions.h"
#include "shell/page_files_embedded.h"
#include "shell/second_launch.h"
#include "shell/shell_build.h"
#include "shell/tray_menu.h"
#include "shell/window_operations.h"

namespace murmelo::shell {
namespace {

int fatal(const std::string& text) {
  log_line("Murmelo error:", text);
  return EXIT_FAILURE;
}

platform::SecondLaunch this_launch(int argc, char** argv) {
  platform::SecondLaunch launch;
  std::error_code error;
  launch.working_directory = std::filesystem::current_path(error).string();
  for (int i = 0; i < argc; ++i) launch.arguments.emplace_back(argv[i]);
  return launch;
}

platform::PageSource page_source() {
  return {"murmelo", "app", "index.html", content_security_policy(build_app_config(), build::kMakerDomains),
          embedded_page_files()};
}

ResourceRoots resource_roots() { return {platform::executable_folder(), platform::resource_folder()}; }

// `murmelo --dictate ...` only ever talks to the running instance: with none there is nothing to dictate into.
int hand_dictation_over(const platform::SecondLaunch& launch) {
  auto handed = platform::hand_over_to_running_instance(platform::kAppIdentifier, launch);
  if (handed && handed.value()) return EXIT_SUCCESS;
  return fatal(handed ? "no running instance to dictate into: start murmelo first" : handed.error());
}

// The window system's paths in an X11 session; in a Wayland session the portals, the compositor's bindings and the
// wlroots tools, whatever it offers. The choice is logged on one line, and each missing path on one more.
DesktopPaths choose_and_log_desktop_paths() {
  const DesktopPaths paths = choose_desktop_paths(platform::probe_session_offers());
  log_line("[desktop]", desktop_paths_line(platform::desktop_session_text(platform::desktop_session()), paths));
  for (DesktopNotice notice : paths.notices) log_line(desktop_notice_area(notice), desktop_notice_text(notice));
  return paths;
}

// A hotkey source that cannot be had leaves the hotkeys to the compositor's bindings of `murmelo --dictate`.
std::unique_ptr<platform::GlobalHotkeys> create_hotkeys(DesktopPaths& paths, HotkeyService& service) {
  auto callback = [&service](const Hotkey& hotkey, HotkeyTransition transition) {
    service.on_transition(hotkey, transition);
  };
  auto hotkeys = create_hotkey_source(paths.hotkeys, callback);
  if (!hotkeys && paths.hotkeys == HotkeyPath::kGlobalShortcutsPortal) {
    log_line("[hotkey]", "GlobalShortcuts portal: " + hotkeys.error());
    paths.hotkeys = HotkeyPath::kCommandLine;
    paths.notices.push_back(DesktopNotice::kNoGlobalShortcuts);
    log_line("[hotkey]", desktop_notice_text(DesktopNotice::kNoGlobalShortcuts));
    hotkeys = create_hotkey_source(paths.hotkeys, callback);
  }
  if (!hotkeys) {
    service.attach(nullptr, hotkeys.error());
    return nullptr;
  }
  service.attach(hotkeys.value().get());
  return std::move(hotkeys).value();
}

void quit_with_success() {
  if (platform::quit_ui_loop(EXIT_SUCCESS)) return;
  std::fflush(nullptr);
  std::exit(EXIT_SUCCESS);
}

}  // namespace

int run_capsule_app(int argc, char** argv) {
  trace_step("main");
  const platform::SecondLaunch launch = this_launch(argc, argv);
  auto dictate = dictate_request_from_arguments(launch.arguments);
  if (!dictate) return fatal(dictate.error());
  if (dictate.value()) return hand_dictation_over(launch);
  auto claim = platform::claim_single_instance(platform::kAppIdentifier, launch);
  if (claim && !claim.value().primary) return EXIT_SUCCESS;  // the running capsule takes over
  if (!claim && claim.error_code() == platform::kInstanceDoesNotAnswer) return fatal(claim.error());
  if (!claim) log_line("[single-instance]", claim.error());
  trace_step("single-instance");

  if (auto ui = platform::init_ui(); !ui) return fatal(ui.error());
  trace_step("gtk-init");

  auto created = platform::create_capsule_window({"Tolvar", kCapsuleIdleSize}, page_source());
  if (!created) return fatal(created.error());
  std::unique_ptr<platform::CapsuleWindow> window = std::move(created).value();
  trace_step("web-view-created");

  ShellContext context{*window, &process_slots(), platform::post_to_ui_thread_after,
                       services::user_settings_store,
                       [page = &window->page()](std::string_view event, const nlohmann::json& payload) {
                         page->emit(event, payload);
                       }};

  DesktopPaths desktop_paths = choose_and_log_desktop_paths();
  HotkeyService hotkey_service(context);
  const auto hotkeys = create_hotkeys(desktop_paths, hotkey_service);

  CommandTable commands;
  services::add_settings_commands(commands, services::user_settings_store);
  services::add_config_commands(commands, resource_roots, platform::open_uri_in_browser);
  add_capsule_commands(commands, context);
  add_visibility_commands(commands, *window);
  add_insert_text_command(commands, context.emit);
  services::add_microphone_commands(commands, context.emit);
  hotkey_service.add_commands(commands);
  CommandTable window_operations;
  add_window_operations(window_operations, *window);

  window->page().set_bridge_handler(
      [&commands, &window_operations](platform::BridgeCall kind, std::string_view name, const nlohmann::json& args,
                                      Answer answer) {
        trace_step(kind == platform::BridgeCall::kCommand ? "command" : "window", name);
        (kind == platform::BridgeCall::kCommand ? commands : window_operations).dispatch(name, args, std::move(answer));
      });
  add_to_page(*window);
  window->page().load();
  trace_step("page-requested");

  if (claim) {
    claim.value().primary->on_second_launch(
        [context, &hotkey_service](const platform::SecondLaunch& later) {
          on_second_launch(context, later, [&hotkey_service](DictateRequest request) {
            hotkey_service.dictate(request);
          });
        });
  }

  restore_anchor(context);
  trace_step("settings-read");
  place_idle(context);
  window->show();
  apply_no_activate_style(context);
  trace_step("window-placed");
  start_topmost_watchdog(context);
  auto tray = platform::create_tray(tray_spec(context, quit_with_success));
  if (!tray) return fatal(tray.error());
  trace_step("tray");
  hotkey_service.register_main_at_startup();
  hotkey_service.register_learn_at_startup();
  trace_step("hotkeys");
  services::start_host_services(commands, desktop_paths);
  trace_step("host-services");

  const int code = platform::run_ui_loop();
  // Background threads are not joined: they end with the process.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace murmelo::shell
