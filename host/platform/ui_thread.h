// The event-loop thread. The window, the web view, the tray and every command handler live on it; other threads
// hand work to it through post_to_ui_thread. Timers run on it too (post_to_ui_thread_after), so nothing sleeps on a
// thread of its own only to post back.
#pragma once

#include <chrono>
#include <functional>

#include "base/result.h"

namespace murmelo::platform {

// Starts the window toolkit; an error text when there is nothing to show a window on (no display).
Status init_ui();

// Queues `task` behind the tasks queued before it; callable from any thread, also before the loop runs.
void post_to_ui_thread(std::function<void()> task);

// Runs `task` once on the event-loop thread after `delay` (a timer of the loop, not a thread). Call it on the
// event-loop thread.
void post_to_ui_thread_after(std::chrono::milliseconds delay, std::function<void()> task);

// Dispatches until quit_ui_loop; answers the code given there.
int run_ui_loop();

// Asks the running loop to return `code`; false when no loop runs, so the request could not be delivered.
bool quit_ui_loop(int code);

}  // namespace murmelo::platform
