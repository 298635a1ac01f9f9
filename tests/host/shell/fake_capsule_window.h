// A capsule window without a display: it keeps the geometry it is given and writes every call into a journal that
// the shell's event emitter shares, so tests can check the order of window calls and page events.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/capsule_window.h"
#include "shell/fake_event_loop.h"
#include "shell/shell_context.h"

namespace murmelo::testing {

class Journal {
 public:
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

class FakePageView final : public platform::PageView {
 public:
  void set_bridge_handler(platform::BridgeHandler) override {}
  void emit(std::string_view, const nlohmann::json&) override {}
  void load() override {}
};

class FakeCapsuleWindow final : public platform::CapsuleWindow {
 public:
  explicit FakeCapsuleWindow(Journal& journal) : journal_(journal) {}

  // A 1920 x 1080 monitor at scale 1 with a 40-pixel taskbar at the bottom, unless a test says otherwise.
  std::optional<platform::MonitorInfo> monitor =
      platform::MonitorInfo{{0, 0, 1920, 1080}, PhysicalRect{0, 0, 1920, 1040}, 1};
  std::uint64_t handle = 42;
  // What the fake desktop reports to the topmost watchdog, and whether another window is over the capsule.
  platform::StackingReports stacking_reports = platform::StackingReports::kNothing;
  std::function<void()> stacking_changed;
  std::atomic<bool> covered = false;

  PhysicalPoint position() const {
    std::lock_guard lock(mutex_);
    return position_;
  }
  PhysicalSize size() const {
    std::lock_guard lock(mutex_);
    return size_;
  }
  void put(PhysicalPoint position, PhysicalSize size) {
    std::lock_guard lock(mutex_);
    position_ = position;
    size_ = size;
  }
  bool visible() const { return visible_; }
  bool activating() const { return activating_; }

  std::uint64_t native_handle() const override { return handle; }
  platform::PageView& page() override { return page_; }
  std::optional<platform::MonitorInfo> current_monitor() const override { return monitor; }
  std::optional<platform::MonitorInfo> primary_monitor() const override { return monitor; }
  double scale_factor() const override { return monitor ? monitor->scale_factor : 1; }
  std::optional<PhysicalPoint> outer_position() const override { return position(); }
  std::optional<PhysicalSize> outer_size() const override { return size(); }
  std::optional<PhysicalSize> inner_size() const override { return size(); }
  Status set_position(PhysicalPoint position) override {
    {
      std::lock_guard lock(mutex_);
      position_ = position;
    }
    journal_.add("position " + std::to_string(position.x) + "," + std::to_string(position.y));
    return done();
  }
  Status set_size(PhysicalSize size) override {
    {
      std::lock_guard lock(mutex_);
      size_ = size;
    }
    journal_.add("size " + std::to_string(size.width) + "x" + std::to_string(size.height));
    return done();
  }
  void show() override {
    visible_ = true;
    journal_.add("show");
  }
  void hide() override {
    visible_ = false;
    journal_.add("hide");
  }
  void unminimize() override { journal_.add("unminimize"); }
  std::optional<bool> is_visible() const override { return visible_; }
  Status set_focus() override {
    journal_.add("focus");
    return done();
  }
  void reassert_topmost() override { journal_.add("topmost"); }
  platform::StackingReports watch_stacking(std::function<void()> changed) override {
    stacking_changed = std::move(changed);
    return stacking_reports;
  }
  bool is_covered() const override { return covered; }
  void apply_transparency_fix() override { journal_.add("transparency"); }
  platform::ActivationStyle set_activating(bool activating) override {
    platform::ActivationStyle style{activating_ ? 0x88U : 0x8000088U, activating ? 0x88U : 0x8000088U};
    activating_ = activating;
    journal_.add(activating ? "activating" : "non-activating");
    return style;
  }

 private:
  Journal& journal_;
  FakePageView page_;
  mutable std::mutex mutex_;
  PhysicalPoint position_{0, 0};
  PhysicalSize size_{80, 46};
  bool visible_ = true;
  bool activating_ = false;
};

// A shell context around the fake window whose events go into the same journal. Its timers belong to `loop`; without
// one, the code under test is not expected to set any.
inline shell::ShellContext fake_context(platform::CapsuleWindow& window, shell::ShellSlots& slots, Journal& journal,
                                        services::StoreSource store, FakeEventLoop* loop = nullptr) {
  shell::UiTimer timer = [](std::chrono::milliseconds, std::function<void()>) {
    ADD_FAILURE() << "a timer was set without an event loop";
  };
  if (loop != nullptr) timer = loop->timer();
  return shell::ShellContext{
      window, &slots, std::move(timer), std::move(store),
      [&journal](std::string_view event, const nlohmann::json& payload) {
        journal.add("event " + std::string(event) + " " + payload.dump());
      }};
}

}  // namespace murmelo::testing
