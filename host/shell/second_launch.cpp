#include "shell/second_launch.h"

#include "shell/capsule_placement.h"

namespace murmelo::shell {

void on_second_launch(const ShellContext& context, const platform::SecondLaunch&) {
  platform::CapsuleWindow& window = context.window;
  window.show();
  window.unminimize();
  place_idle(context);
  window.reassert_topmost();
  window.apply_transparency_fix();
  (void)window.set_focus();
}

}  // namespace murmelo::shell
