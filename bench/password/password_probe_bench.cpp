// How long the password worker takes to answer "is the focused element a password field?" on the real
// accessibility bus, asked the way get_active_app_context asks (a 50 ms limit). Prints p50, p99 and max, and how
// many answers missed the limit. Run by bench/password-probe.sh among many accessible applications.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/password_probe.h"
#include "services/password_worker.h"

int main(int argc, char** argv) {
  using namespace murmelo;
  using Clock = std::chrono::steady_clock;
  const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  constexpr auto kLimit = std::chrono::milliseconds(50);

  auto worker = services::PasswordWorker::start(platform::open_password_probe);
  // The worker's start (the one walk of the desktop) is not what a question costs.
  for (int i = 0; i < 100 && worker->ask(std::chrono::milliseconds(100)) == PasswordFieldAnswer::kUnknown; ++i) {
  }
  std::vector<double> answer_ms;
  int yes = 0, no = 0, unknown = 0;
  for (int run = 0; run < runs; ++run) {
    const auto started = Clock::now();
    const auto answer = worker->ask(kLimit);
    answer_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    (answer == PasswordFieldAnswer::kYes ? yes : answer == PasswordFieldAnswer::kNo ? no : unknown)++;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::sort(answer_ms.begin(), answer_ms.end());
  const auto at = [&](double share) { return answer_ms[std::min(answer_ms.size() - 1, size_t(share * runs))]; };
  std::printf("password probe answer over %d questions: p50 %.2f ms, p99 %.2f ms, max %.2f ms; "
              "yes %d, no %d, unknown (past the 50 ms limit or no focus) %d\n",
              runs, at(0.5), at(0.99), answer_ms.back(), yes, no, unknown);
  return 0;
}
