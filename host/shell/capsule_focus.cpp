#include "shell/capsule_focus.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "base/log.h"

namespace murmelo::shell {
namespace {

constexpr auto kWatchdogPeriod = std::chrono::milliseconds(500);

std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// What the watchdog knows between two reports or ticks; event-loop thread only.
struct Watchdog {
  platform::StackingReports reports = platform::StackingReports::kNothing;
  bool ticking = false;        // the timer is armed
  bool throttled = false;      // a re-assert happened less than a period ago
  bool report_waiting = false; // a report came while throttled: looked at when the period ends
};
using WatchdogPtr = std::shared_ptr<Watchdog>;

// Where nothing reports the window order: re-assert unconditionally every period. Where the capsule's showing and
// hiding are reported, the timer stops while it is hidden, and the report of its showing starts it again.
void tick(const ShellContext& context, const WatchdogPtr& watchdog) {
  watchdog->ticking = true;
  context.post_to_ui_after(kWatchdogPeriod, [context, watchdog] {
    const bool hidden = !context.window.is_visible().value_or(true);
    if (watchdog->reports == platform::StackingReports::kVisibility && hidden) {
      watchdog->ticking = false;
      return;
    }
    if (!context.slots->modal) context.window.reassert_topmost();
    tick(context, watchdog);
  });
}

// At most one re-assert a period, so that two always-on-top programs cannot fight in a tight loop; a report that
// comes meanwhile is looked at when the period ends, so the last one is honoured.
void reassert_if_covered(const ShellContext& context, const WatchdogPtr& watchdog) {
  if (watchdog->throttled) {
    watchdog->report_waiting = true;
    return;
  }
  if (context.slots->modal || !context.window.is_covered()) return;
  context.window.reassert_topmost();
  watchdog->throttled = true;
  context.post_to_ui_after(kWatchdogPeriod, [context, watchdog] {
    watchdog->throttled = false;
    if (!watchdog->report_waiting) return;
    watchdog->report_waiting = false;
    reassert_if_covered(context, watchdog);
  });
}

void on_stacking_report(const ShellContext& context, const WatchdogPtr& watchdog) {
  if (watchdog->reports == platform::StackingReports::kWindowOrder) {
    reassert_if_covered(context, watchdog);
  } else if (!watchdog->ticking && context.window.is_visible().value_or(true)) {
    tick(context, watchdog);
  }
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
  auto watchdog = std::make_shared<Watchdog>();
  watchdog->reports = context.window.watch_stacking([context, watchdog] { on_stacking_report(context, watchdog); });
  const bool by_reports = watchdog->reports == platform::StackingReports::kWindowOrder;
  log_line("[topmost-watchdog]", "запущен, hwnd=" + std::to_string(handle) +
                                     (by_reports ? ", по событиям стека окон (reassert, если окно не сверху)"
                                                 : ", период 500мс (безусловный reassert)"));
  if (by_reports) {
    reassert_if_covered(context, watchdog);
  } else {
    tick(context, watchdog);
  }
}

}  // namespace murmelo::shell
