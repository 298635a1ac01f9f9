#include "platform/ui_thread.h"

#include <gtk/gtk.h>

#include <atomic>
#include <memory>
#include <utility>

#include "platform/linux/toolkit_environment.h"

namespace murmelo::platform {
namespace {

std::atomic<bool> loop_running{false};
std::atomic<int> exit_code{0};

gboolean run_task(gpointer data) {
  std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(data));
  (*task)();
  return G_SOURCE_REMOVE;
}

}  // namespace

Status init_ui() {
  // The capsule is an X11 window: keep-above, focus hints and XGrabKey have no Wayland equivalent.
  gdk_set_allowed_backends("x11");
  set_toolkit_environment();
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display (is DISPLAY set?)");
  return done();
}

void post_to_ui_thread(std::function<void()> task) {
  // g_idle_add sources of the same priority run in the order they were added.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)), nullptr);
}

void post_to_ui_thread_after(std::chrono::milliseconds delay, std::function<void()> task) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), run_task,
                     new std::function<void()>(std::move(task)), nullptr);
}

int run_ui_loop() {
  loop_running = true;
  gtk_main();
  loop_running = false;
  return exit_code;
}

bool quit_ui_loop(int code) {
  if (!loop_running) return false;
  exit_code = code;
  gtk_main_quit();
  return true;
}

}  // namespace murmelo::platform
