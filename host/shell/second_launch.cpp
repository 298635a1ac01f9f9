#include "shell/second_launch.h"

#include "base/log.h"
#include "shell/capsule_placement.h"

namespace murmelo::shell {

void on_second_launch(const ShellContext& context, const platform::SecondLaunch& launch,
                      const DictateHandler& dictate) {
  auto request = dictate_request_from_arguments(launch.arguments);
  if (!request) {
    // The launching side checks the word before handing over; a launch that did not is ignored rather than shown.
    log_line("[single-instance]", request.error());
    return;
  }
  if (request.value()) {
    dictate(*request.value());
    return;
  }
  platform::CapsuleWindow& window = context.window;
  window.show();
  window.unminimize();
  place_idle(context);
  window.reassert_topmost();
  window.apply_transparency_fix();
  (void)window.set_focus();
}

}  // namespace murmelo::shell
