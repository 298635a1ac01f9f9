#include "shell/capsule_focus.h"

#include <chrono>
#include <cstdio>

#include "base/log.h"

namespace murmelo::shell {
namespace {

constexpr auto kWatchdogPeriod = std::chrono::milliseconds(500);

std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

void watchdog_tick(const ShellContext& context) {
  context.post_to_ui_after(kWatchdogPeriod, [context] {
    if (!context.slots->modal) context.window.reassert_topmost();
    watchdog_tick(context);
  });
}

}  // namespace

void apply_no_activate_style(const ShellContext& context) {
  const std::uint64_t handle = context.window.native_handle();
  if (handle == 0) {
    log_line("[noactivate]", "hwnd=0, пропускаем");
    return;
  }
  const platform::ActivationStyle style = context.window.set_activating(false);
  context.window.reassert_topmost();
  log_line("[noactivate]", "hwnd=" + std::to_string(handle) + " ex_style " + hex(style.before) + " → " +
                               hex(style.after));
}

void focus_modal_on(const ShellContext& context) {
  context.slots->modal = true;
  if (context.window.native_handle() != 0) {
    (void)context.window.set_activating(true);
    context.window.reassert_topmost();
    context.window.show();
  }
  (void)context.window.set_focus();
}

void focus_modal_off(const ShellContext& context) {
  context.slots->modal = false;
  apply_no_activate_style(context);
}

void start_topmost_watchdog(const ShellContext& context) {
  const std::uint64_t handle = context.window.native_handle();
  if (handle == 0) return;
  log_line("[topmost-watchdog]", "запущен, hwnd=" + std::to_string(handle) + ", период 500мс (безусловный reassert)");
  watchdog_tick(context);
}

}  // namespace murmelo::shell
