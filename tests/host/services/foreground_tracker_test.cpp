#include "services/foreground_tracker.h"

#include <gtest/gtest.h>

#include <vector>

namespace murmelo::services {
namespace {

constexpr platform::ProcessId kOwnProcess = 100;

// A desktop whose foreground changes once per reported change, following a script, and which reports no more
// changes when the script ends.
class ScriptedDesktop : public platform::WindowSystem {
 public:
  struct Front {
    std::optional<platform::WindowId> window;
    platform::ProcessId owner;
  };
  explicit ScriptedDesktop(std::vector<Front> script) : script_(std::move(script)) {}

  std::optional<platform::WindowId> foreground_window() override {
    ++looks;
    return script_[at_].window;
  }
  platform::ProcessId owning_process(platform::WindowId) override { return script_[at_].owner; }
  std::string executable_path(platform::ProcessId) override { return {}; }
  std::string title(platform::WindowId) override { return {}; }
  void bring_to_front(platform::WindowId) override {}
  bool wait_for_foreground_change() override {
    if (at_ + 1 == script_.size()) return false;
    ++at_;
    return true;
  }

  int looks = 0;

 private:
  std::vector<Front> script_;
  std::size_t at_ = 0;
};

TEST(ForegroundTracker, LooksOncePerReportedChangeAndKeepsTheLastForeignWindow) {
  struct Case {
    const char* name;
    std::vector<ScriptedDesktop::Front> script;
    std::optional<platform::WindowId> remembered;
  };
  const std::vector<Case> cases = {
      {"a desktop that reports nothing is looked at once", {{7, 42}}, 7},
      {"each change is seen", {{7, 42}, {8, 43}, {9, 44}}, 9},
      {"the capsule in front is passed over", {{7, 42}, {3, kOwnProcess}}, 7},
      {"no window in front keeps the last one", {{7, 42}, {std::nullopt, 0}}, 7},
      {"nothing foreign yet", {{3, kOwnProcess}, {std::nullopt, 0}}, std::nullopt},
  };
  for (const Case& c : cases) {
    ScriptedDesktop desktop(c.script);
    LastForeignWindow slot;
    track_foreground(desktop, kOwnProcess, slot);
    EXPECT_EQ(slot.get(), c.remembered) << c.name;
    EXPECT_EQ(desktop.looks, static_cast<int>(c.script.size())) << c.name;
  }
}

}  // namespace
}  // namespace murmelo::services
