/*
 * Takes system-wide hotkeys on X11 by grabbing keys on the root window and picking their events
 * out of GDK's stream. Registering turns a hotkey into a keycode and modifier mask and remembers
 * the pair; a key press reaching the root filter is matched against the remembered pairs and
 * handed to the hold tracker. The tracker also hears of key releases and can ask the server
 * whether a key is still down.
 */
#include "platform/global_hotkeys.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
// Xlib names a macro Status, which would rename the host's own result type below.
#undef Status

#include <array>
#include <vector>

#include "core/hotkey_key_codes.h"
#include "platform/ui_thread.h"

namespace murmelo::platform {
namespace {

// An event's state also carries lock and mouse button bits. Masking with this drops them, so
// Ctrl+Space pressed with Caps Lock on still compares as plain ControlMask.
constexpr unsigned kHotkeyModifierMask = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

unsigned modifier_mask(const HotkeyModifiers& modifiers) {
  return (modifiers.shift ? ShiftMask : 0U) | (modifiers.control ? ControlMask : 0U) |
         (modifiers.alt ? Mod1Mask : 0U) | (modifiers.super ? Mod4Mask : 0U);
}

// The modifier bit that NumLock sets on this keyboard, from the server's modifier map.
unsigned num_lock_mask(Display* display) {
  unsigned mask = 0;
  XModifierKeymap* map = XGetModifierMapping(display);
  if (map == nullptr) return Mod2Mask;
  const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
  for (int modifier = 0; modifier < 8; ++modifier) {
    for (int i = 0; i < map->max_keypermod; ++i) {
      // Unused slots in the map are 0, the same value XKeysymToKeycode gives for a missing key, so
      // without the zero test a keyboard lacking NumLock would match an empty slot. A match in row
      // 4 gives 1 << 4, which is Mod2Mask.
      if (num_lock != 0 && map->modifiermap[modifier * map->max_keypermod + i] == num_lock) mask = 1U << modifier;
    }
  }
  XFreeModifiermap(map);
  return mask != 0 ? mask : Mod2Mask;
}

// The modifiers here never include lock bits: those are added when grabbing and ungrabbing, and
// masked away when a press is compared.
struct Grab {
  Hotkey hotkey;
  KeyCode keycode = 0;
  unsigned modifiers = 0;
};

class XGrabHotkeys final : public GlobalHotkeys {
 public:
  XGrabHotkeys(GdkDisplay* gdk_display, HotkeyCallback callback)
      : gdk_display_(gdk_display),
        display_(gdk_x11_display_get_xdisplay(gdk_display)),
        root_(DefaultRootWindow(display_)),
        holds_([this](const Hotkey& hotkey) { return key_is_down(hotkey); }, post_to_ui_thread_after,
               std::move(callback)) {
    const unsigned num_lock = num_lock_mask(display_);
    // X matches a grab's modifiers exactly, so each hotkey is grabbed four times: plain, with Caps
    // Lock, with NumLock and with both.
    lock_variants_ = {0U, LockMask, num_lock, LockMask | num_lock};
    gdk_window_add_filter(gdk_get_default_root_window(), on_root_event, this);
  }
  ~XGrabHotkeys() override {
    // The filter holds a raw pointer to this object, so it has to go before the object does, with
    // the same function and data it was added with.
    gdk_window_remove_filter(gdk_get_default_root_window(), on_root_event, this);
    (void)unregister_all();
  }
  XGrabHotkeys(const XGrabHotkeys&) = delete;
  XGrabHotkeys& operator=(const XGrabHotkeys&) = delete;

  Status register_hotkey(const Hotkey& hotkey, HotkeyRole) override {
    const Grab grab{hotkey, XKeysymToKeycode(display_, x11_keysym(hotkey.key)), modifier_mask(hotkey.modifiers)};
    const std::string name = canonical_hotkey_text(hotkey);
    if (grab.keycode == 0) return fail("hotkey " + name + ": the keyboard has no such key");
    // A refused grab comes back as an asynchronous X error. Popping the trap waits for the server,
    // so a refusal of any variant shows up in the code it returns.
    gdk_x11_display_error_trap_push(gdk_display_);
    for (unsigned variant : lock_variants_) {
      XGrabKey(display_, grab.keycode, grab.modifiers | variant, root_, False, GrabModeAsync, GrabModeAsync);
    }
    const int error = gdk_x11_display_error_trap_pop(gdk_display_);
    if (error != 0) {
      // Some variants may have been granted before another was refused; a failed hotkey must not
      // keep them.
      ungrab(grab);
      if (error == BadAccess) return fail("hotkey " + name + " is already taken by another application");
      return fail("hotkey " + name + ": the X server refused it (error " + std::to_string(error) + ")");
    }
    grabs_.push_back(grab);
    return done();
  }

  Status unregister_all() override {
    for (const auto& grab : grabs_) ungrab(grab);
    grabs_.clear();
    return done();
  }

 private:
  void ungrab(const Grab& grab) {
    gdk_x11_display_error_trap_push(gdk_display_);
    for (unsigned variant : lock_variants_) XUngrabKey(display_, grab.keycode, grab.modifiers | variant, root_);
    gdk_x11_display_error_trap_pop_ignored(gdk_display_);
  }

  // The whole keyboard's state: unlike key-release events it does not show X auto-repeat's fake release/press pairs.
  bool key_is_down(const Hotkey& hotkey) const {
    const KeyCode keycode = XKeysymToKeycode(display_, x11_keysym(hotkey.key));
    std::array<char, 32> keys{};
    XQueryKeymap(display_, keys.data());
    // The keymap is one bit per keycode: keycode 38 is byte 4, bit 6. Only the main key is tested,
    // not the hotkey's modifiers.
    return (keys[keycode / 8] & (1 << (keycode % 8))) != 0;
  }

  // While a hotkey is held, its grab has become an active grab of the whole keyboard: every key's release comes
  // here, the hotkey's own included, whichever window has the focus. So a release is seen when it happens rather
  // than at the next poll.
  static GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent*, gpointer self) {
    const auto* event = static_cast<XEvent*>(native);
    auto* hotkeys = static_cast<XGrabHotkeys*>(self);
    if (event->type == KeyRelease) hotkeys->holds_.key_came_up();
    if (event->type != KeyPress) return GDK_FILTER_CONTINUE;
    return hotkeys->on_key_press(event->xkey);
  }

  GdkFilterReturn on_key_press(const XKeyEvent& key) {
    const unsigned modifiers = key.state & kHotkeyModifierMask;
    for (const auto& grab : grabs_) {
      if (grab.keycode != key.keycode || grab.modifiers != modifiers) continue;
      // Auto-repeat delivers further presses during one hold, so this can be called repeatedly for
      // the same hotkey.
      holds_.shortcut_fired(grab.hotkey);
      return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
  }

  GdkDisplay* gdk_display_;
  Display* display_;
  // Initialised from display_, so it must stay declared after it.
  Window root_;
  HotkeyHolds holds_;
  std::array<unsigned, 4> lock_variants_{};
  std::vector<Grab> grabs_;
};

}  // namespace

Result<std::unique_ptr<GlobalHotkeys>> create_global_hotkeys(HotkeyCallback callback) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return fail("global hotkeys need an X11 display");
  return std::unique_ptr<GlobalHotkeys>(std::make_unique<XGrabHotkeys>(display, std::move(callback)));
}

}  // namespace murmelo::platform
