// How long paste_text takes beyond the pauses it is specified to make, on the real clipboard and XTEST: the
// clipboard save, set, read-back and keystroke, and the window queries. Prints one line per figure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/clipboard.h"
#include "platform/foreground_window.h"
#include "platform/key_injection.h"
#include "services/paste.h"

// The first failed paste ends the program with exit code 1, so figures are printed only for a full
// set of runs.
int main() {
  using namespace murmelo;
  using Clock = std::chrono::steady_clock;
  constexpr int kRuns = 20;

  // The pause function below holds a reference to this sum, so it is declared before the
  // dependencies and outlives them.
  std::chrono::nanoseconds paused{};
  auto last_foreign = std::make_shared<services::LastForeignWindow>();
  services::PasteDeps deps{platform::open_system_clipboard(),
                           platform::open_key_injector(),
                           platform::open_window_system(),
                           last_foreign,
                           [&paused](std::chrono::milliseconds pause) {
                             // The pause is timed rather than taken from the request: a sleep may
                             // run longer than asked, and the excess would count as the paste's
                             // own work.
                             const auto started = Clock::now();
                             std::this_thread::sleep_for(pause);
                             paused += Clock::now() - started;
                           },
                           [](std::function<void()>) {}};  // restores are outside the measured call
  if (auto window = deps.windows->foreground_window()) last_foreign->remember(*window);
  // The first use of the clipboard falls outside the measured runs, and a clipboard that refuses
  // text ends the program before any timing.
  if (auto primed = deps.clipboard->set_text("warm-up"); !primed) {
    std::fprintf(stderr, "paste-overhead: %s\n", primed.error().c_str());
    return 1;
  }

  std::vector<double> overhead_ms;
  for (int run = 0; run < kRuns; ++run) {
    paused = {};
    const auto started = Clock::now();
    // The run number makes each text differ from the one before, so text left by the previous run
    // cannot be taken for this one.
    auto pasted = services::paste_text(deps, "Диктовка номер " + std::to_string(run) + " ", false);
    const auto total = Clock::now() - started;
    if (!pasted) {
      std::fprintf(stderr, "paste-overhead: %s\n", pasted.error().c_str());
      return 1;
    }
    // A paste of 62 ms that paused for 60 ms is recorded as 2 ms.
    overhead_ms.push_back(std::chrono::duration<double, std::milli>(total - paused).count());
  }
  std::sort(overhead_ms.begin(), overhead_ms.end());
  // Of 20 sorted values the median is index 10, the upper of the middle two, and p90 is index 18,
  // the second largest.
  std::printf("paste_text beyond its pauses over %d runs: median %.2f ms, p90 %.2f ms, max %.2f ms\n", kRuns,
              overhead_ms[kRuns / 2], overhead_ms[kRuns * 9 / 10], overhead_ms.back());
  return 0;
}
