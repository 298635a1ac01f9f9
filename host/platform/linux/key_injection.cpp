// Paste keystrokes through the XTEST extension: GTK and most toolkits ignore keystrokes sent with XSendEvent. The
// server merges synthetic and real key state, so the user's own modifiers (the hotkey's Ctrl and Shift, still held
// a moment after a push-to-talk release) are waited for and, if still down, lifted for the keystroke's duration:
// a held Shift would turn Ctrl+V into Ctrl+Shift+V.
#include "platform/key_injection.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/linux/x_display.h"

namespace murmelo::platform {
namespace {

using namespace std::chrono_literals;

constexpr auto kModifierPatience = 500ms;
constexpr auto kModifierPoll = 10ms;

struct Chord {
  std::vector<KeySym> modifiers;
  KeySym key;
  const char* key_name;
};

Chord chord_of(PasteKeys keys) {
  switch (keys) {
    case PasteKeys::kCtrlShiftV: return {{XK_Control_L, XK_Shift_L}, XK_v, "V"};
    case PasteKeys::kShiftInsert: return {{XK_Shift_L}, XK_Insert, "Insert"};
    case PasteKeys::kCtrlV: break;
  }
  return {{XK_Control_L}, XK_v, "V"};
}

// Keycodes that act as modifiers, Caps Lock and Num Lock left out: their state is a lock, not a held key.
std::vector<KeyCode> modifier_keycodes(Display* d) {
  std::vector<KeyCode> codes;
  XModifierKeymap* map = XGetModifierMapping(d);
  if (map == nullptr) return codes;
  const KeyCode num_lock = XKeysymToKeycode(d, XK_Num_Lock);
  for (int modifier = 0; modifier < 8; ++modifier) {
    if (modifier == LockMapIndex) continue;
    for (int i = 0; i < map->max_keypermod; ++i) {
      KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
      if (code != 0 && code != num_lock) codes.push_back(code);
    }
  }
  XFreeModifiermap(map);
  return codes;
}

std::vector<KeyCode> held(Display* d, const std::vector<KeyCode>& codes) {
  std::array<char, 32> keys{};
  XQueryKeymap(d, keys.data());
  std::vector<KeyCode> down;
  for (KeyCode code : codes) {
    if (keys[code / 8] & (1 << (code % 8))) down.push_back(code);
  }
  return down;
}

// Waits up to the patience for the user's modifiers to come up; those still down are returned.
std::vector<KeyCode> wait_for_modifiers_up(Display* d) {
  const auto codes = modifier_keycodes(d);
  const auto deadline = std::chrono::steady_clock::now() + kModifierPatience;
  for (;;) {
    auto down = held(d, codes);
    if (down.empty() || std::chrono::steady_clock::now() >= deadline) return down;
    std::this_thread::sleep_for(kModifierPoll);
  }
}

class XTestKeyInjector : public KeyInjector {
 public:
  Status send_paste_keystroke(PasteKeys keys) override {
    if (!display_) display_ = open_private_display();
    if (!display_) return fail("XTest: cannot connect to the X display");
    Display* d = display_.get();
    int event_base, error_base, major, minor;
    if (!XTestQueryExtension(d, &event_base, &error_base, &major, &minor))
      return fail("XTest: the X server has no XTEST extension");
    const Chord chord = chord_of(keys);
    std::vector<KeyCode> modifiers;
    for (KeySym sym : chord.modifiers) modifiers.push_back(XKeysymToKeycode(d, sym));
    const KeyCode key = XKeysymToKeycode(d, chord.key);
    if (key == 0 || std::find(modifiers.begin(), modifiers.end(), 0) != modifiers.end())
      return fail(std::string("XTest: the keyboard map has no key for ") + std::string(paste_keys_text(keys)));

    const auto still_held = wait_for_modifiers_up(d);
    for (KeyCode code : still_held) XTestFakeKeyEvent(d, code, False, CurrentTime);
    Status sent = type_chord(d, modifiers, key, chord.key_name);
    // The user's keys go back to the state the user holds them in.
    for (KeyCode code : still_held) XTestFakeKeyEvent(d, code, True, CurrentTime);
    XSync(d, False);
    return sent;
  }

 private:
  static Status type_chord(Display* d, const std::vector<KeyCode>& modifiers, KeyCode key, const char* key_name) {
    size_t pressed = 0;
    Status first_failure = done();
    for (; pressed < modifiers.size(); ++pressed) {
      if (!XTestFakeKeyEvent(d, modifiers[pressed], True, CurrentTime)) {
        first_failure = fail("XTest: a modifier could not be pressed");
        break;
      }
    }
    if (first_failure && (!XTestFakeKeyEvent(d, key, True, CurrentTime) ||
                          !XTestFakeKeyEvent(d, key, False, CurrentTime)))
      first_failure = fail(std::string("XTest: ") + key_name + " could not be typed");
    while (pressed > 0) {
      if (!XTestFakeKeyEvent(d, modifiers[--pressed], False, CurrentTime) && first_failure)
        first_failure = fail("XTest: a modifier could not be released");
    }
    return first_failure;
  }

  XDisplayPtr display_;
};

}  // namespace

std::unique_ptr<KeyInjector> open_key_injector() {
  install_private_error_handler();
  return std::make_unique<XTestKeyInjector>();
}

}  // namespace murmelo::platform
