// What the portal paste of a Wayland desktop costs beyond paste_text's own pauses, against the stand-in portal
// on the session bus (bench/portal-paste-overhead.sh starts it): with the RemoteDesktop session kept open, and
// with a session opened for each paste (with the remembered permission, so without a dialog). Prints one line per
// figure; the session's opening is printed apart.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/app_paths.h"
#include "platform/foreground_window.h"
#include "platform/linux/portal_remote_desktop.h"
#include "services/paste.h"

namespace {

using namespace murmelo;
using Clock = std::chrono::steady_clock;
constexpr int kRuns = 20;

// Durations of one series in milliseconds. Printing sorts them in place, which loses the order of
// the runs, and needs at least one entry, since the median and the maximum each read an element.
struct Figures {
  std::vector<double> ms;
  void add(Clock::duration took) { ms.push_back(std::chrono::duration<double, std::milli>(took).count()); }
  void print(const char* what) {
    std::sort(ms.begin(), ms.end());
    std::printf("%s over %zu runs: median %.2f ms, p90 %.2f ms, max %.2f ms\n", what, ms.size(), ms[ms.size() / 2],
                ms[ms.size() * 9 / 10], ms.back());
  }
};

// The paste's pauses, summed, so that what is left is the paste's own work.
struct MeasuredPauses {
  std::chrono::nanoseconds paused{};
  // The returned function keeps a pointer to this object, which therefore has to stay in place for
  // as long as dependencies built from it are in use.
  Pause pause() {
    return [this](std::chrono::milliseconds duration) {
      const auto started = Clock::now();
      std::this_thread::sleep_for(duration);
      paused += Clock::now() - started;
    };
  }
};

// Clipboard and key injector are made from the same portal, so a paste sets its text and sends its
// keys through one object. The last dependency drops the work it is given, which keeps the
// clipboard's restoring out of the figures.
services::PasteDeps deps_for(const std::shared_ptr<platform::RemoteDesktopPortal>& portal, MeasuredPauses& pauses) {
  return {platform::portal_clipboard(portal), platform::portal_key_injector(portal), platform::open_window_system(),
          std::make_shared<services::LastForeignWindow>(), pauses.pause(), [](std::function<void()>) {}};
}

}  // namespace

// Two series of 20 pastes run one after the other, the first through a single portal and the
// second through a new one for each paste. The first failure ends the program with exit code 1
// before any figure is printed.
int main() {
  auto bus = platform::session_portal_bus();
  if (!bus) {
    std::fprintf(stderr, "portal-paste-overhead: %s\n", bus.error().c_str());
    return 1;
  }
  std::mutex token_mutex;
  std::string token;
  // The token is held in memory only and starts empty. Both series use this store, so a token
  // saved during the first opening is there for the later ones. The callbacks refer to the mutex
  // and the token, which are declared first so that they outlive the portals.
  platform::RestoreTokenStore tokens{[&] {
                                       std::lock_guard lock(token_mutex);
                                       return token;
                                     },
                                     [&](const std::string& next) {
                                       std::lock_guard lock(token_mutex);
                                       token = next;
                                     }};

  MeasuredPauses pauses;
  auto kept = std::make_shared<platform::RemoteDesktopPortal>(bus.value(), tokens);
  // This opening is in none of the figures: the clock of the first series starts inside the loop.
  if (auto opened = kept->open(); !opened) {
    std::fprintf(stderr, "portal-paste-overhead: %s\n", opened.error().c_str());
    return 1;
  }
  Figures kept_open;
  auto kept_deps = deps_for(kept, pauses);
  for (int run = 0; run < kRuns; ++run) {
    // The sum belongs to one paste; left standing, it would take the pauses of earlier runs off
    // this one too.
    pauses.paused = {};
    const auto started = Clock::now();
    if (auto pasted = services::paste_text(kept_deps, "Диктовка номер " + std::to_string(run), false); !pasted) {
      std::fprintf(stderr, "portal-paste-overhead: %s\n", pasted.error().c_str());
      return 1;
    }
    kept_open.add(Clock::now() - started - pauses.paused);
  }
  kept.reset();

  Figures opening;
  Figures per_paste;
  for (int run = 0; run < kRuns; ++run) {
    pauses.paused = {};
    // The clock starts before the portal is made, so the figure for the whole paste includes the
    // opening.
    const auto started = Clock::now();
    auto portal = std::make_shared<platform::RemoteDesktopPortal>(bus.value(), tokens);
    if (auto opened = portal->open(); !opened) {
      std::fprintf(stderr, "portal-paste-overhead: %s\n", opened.error().c_str());
      return 1;
    }
    // Opening is recorded before the paste and without taking off pauses. If it takes 8 ms and the
    // paste then 65 ms with 60 ms of pauses, this series gets 8 and the one below 13.
    opening.add(Clock::now() - started);
    auto deps = deps_for(portal, pauses);
    if (auto pasted = services::paste_text(deps, "Диктовка номер " + std::to_string(run), false); !pasted) {
      std::fprintf(stderr, "portal-paste-overhead: %s\n", pasted.error().c_str());
      return 1;
    }
    per_paste.add(Clock::now() - started - pauses.paused);
  }
  kept_open.print("portal paste_text beyond its pauses, session kept open");
  per_paste.print("portal paste_text beyond its pauses, session opened for the paste");
  opening.print("  of which opening the session with the remembered permission");
  return 0;
}
