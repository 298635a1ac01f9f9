#include "platform/linux/wtype_keys.h"

#include <chrono>
#include <string>
#include <vector>

#include "platform/linux/program_run.h"

namespace murmelo::platform {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 2000ms;

struct WtypeKey {
  bool modifier;     // -M / -m for a modifier, -P / -p for a key
  const char* name;  // wtype's name for it
};

WtypeKey wtype_key(ChordKey key) {
  switch (key) {
    case ChordKey::kControl: return {true, "ctrl"};
    case ChordKey::kShift: return {true, "shift"};
    case ChordKey::kInsert: return {false, "Insert"};
    case ChordKey::kV: break;
  }
  return {false, "v"};
}

class WtypeKeyboard final : public Keyboard {
 public:
  Result<Key> key_for(ChordKey key) override { return static_cast<Key>(key); }
  std::vector<Key> held_modifiers() override { return {}; }
  Status press(Key key) override { return gather(key, true); }
  Status release(Key key) override { return gather(key, false); }

 private:
  Status gather(Key key, bool down) {
    const WtypeKey named = wtype_key(static_cast<ChordKey>(key));
    arguments_.push_back(named.modifier ? (down ? "-M" : "-m") : (down ? "-P" : "-p"));
    arguments_.push_back(named.name);
    down_ += down ? 1 : -1;
    if (down_ > 0) return done();
    std::vector<std::string> run{"wtype"};
    run.insert(run.end(), arguments_.begin(), arguments_.end());
    arguments_.clear();
    down_ = 0;
    auto typed = run_program(run, nullptr, kPatience);
    if (!typed) return fail("wtype: " + typed.error());
    if (typed.value().exit_status != 0) return fail(program_failure("wtype", typed.value()));
    return done();
  }

  std::vector<std::string> arguments_;
  int down_ = 0;
};

}  // namespace

std::unique_ptr<Keyboard> open_wtype_keyboard() { return std::make_unique<WtypeKeyboard>(); }

}  // namespace murmelo::platform
