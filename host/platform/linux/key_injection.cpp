// Keys through the XTEST extension: GTK and most toolkits ignore keystrokes sent with XSendEvent. The server merges
// synthetic and real key state, so the keys the user holds are read from the server's keymap.
#include "platform/key_injection.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>

#include "platform/linux/x_display.h"

namespace murmelo::platform {
namespace {

// kV shares the return after the switch, and lower-case v serves because Shift is a key of its own
// in a chord.
KeySym keysym_of(ChordKey key) {
  switch (key) {
    case ChordKey::kControl: return XK_Control_L;
    case ChordKey::kShift: return XK_Shift_L;
    case ChordKey::kInsert: return XK_Insert;
    case ChordKey::kEnter: return XK_Return;
    case ChordKey::kV: break;
  }
  return XK_v;
}

const char* name_of(ChordKey key) {
  switch (key) {
    case ChordKey::kControl: return "Ctrl";
    case ChordKey::kShift: return "Shift";
    case ChordKey::kInsert: return "Insert";
    case ChordKey::kEnter: return "Enter";
    case ChordKey::kV: break;
  }
  return "V";
}

// Keycodes that act as modifiers, Caps Lock and Num Lock left out: their state is a lock, not a held key.
std::vector<Keyboard::Key> modifier_keycodes(Display* d) {
  std::vector<Keyboard::Key> codes;
  XModifierKeymap* map = XGetModifierMapping(d);
  if (map == nullptr) return codes;
  const KeyCode num_lock = XKeysymToKeycode(d, XK_Num_Lock);
  for (int modifier = 0; modifier < 8; ++modifier) {
    if (modifier == LockMapIndex) continue;
    for (int i = 0; i < map->max_keypermod; ++i) {
      KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
      // Each modifier owns a row of max_keypermod slots, padded with 0: with 4 slots to a row,
      // modifier 2, slot 1 is index 9. A key listed under two modifiers is returned twice.
      if (code != 0 && code != num_lock) codes.push_back(code);
    }
  }
  XFreeModifiermap(map);
  return codes;
}

// Opens its X connection on the first key_for() or held_modifiers() call. press() and release() do
// not open one and fail without it, so one of the other two has to come first.
class XTestKeyboard : public Keyboard {
 public:
  Result<Key> key_for(ChordKey key) override {
    if (auto ready = connect(); !ready) return fail(ready.error());
    const KeyCode code = XKeysymToKeycode(display_.get(), keysym_of(key));
    if (code == 0) return fail(std::string("XTest: the keyboard map has no key for ") + name_of(key));
    return Key{code};
  }

  std::vector<Key> held_modifiers() override {
    // Without a connection the answer is the same as when no modifier is held; key_for() is where
    // the reason is reported.
    if (!connect()) return {};
    std::array<char, 32> keys{};
    XQueryKeymap(display_.get(), keys.data());
    std::vector<Key> down;
    for (Key code : modifier_keycodes(display_.get())) {
      // One bit per keycode: keycode 50 is byte 6, bit 2.
      if (keys[code / 8] & (1 << (code % 8))) down.push_back(code);
    }
    return down;
  }

  Status press(Key key) override { return send(key, true); }
  Status release(Key key) override { return send(key, false); }

 private:
  Status connect() {
    // A failed open leaves the pointer empty, so the next call tries again.
    if (!display_) display_ = open_private_display();
    if (!display_) return fail("XTest: cannot connect to the X display");
    int event_base, error_base, major, minor;
    if (!XTestQueryExtension(display_.get(), &event_base, &error_base, &major, &minor))
      return fail("XTest: the X server has no XTEST extension");
    return done();
  }

  Status send(Key key, bool down) {
    if (!display_) return fail("XTest: cannot connect to the X display");
    // The last argument is a delay in milliseconds; CurrentTime is 0, so the event is not held
    // back.
    const bool sent = XTestFakeKeyEvent(display_.get(), key, down ? True : False, CurrentTime);
    // Xlib buffers requests; this sends the event and waits until the server has processed it, so
    // it does not linger in the buffer after the call returns.
    XSync(display_.get(), False);
    if (sent) return done();
    return fail(std::string("XTest: a key could not be ") + (down ? "pressed" : "released"));
  }

  XDisplayPtr display_;
};

}  // namespace

std::unique_ptr<Keyboard> open_key_injector() {
  // Installed before the keyboard makes any X request, since Xlib's default handler ends the
  // process on an X error.
  install_private_error_handler();
  return std::make_unique<XTestKeyboard>();
}

}  // namespace murmelo::platform
