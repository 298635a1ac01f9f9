// Ctrl+V through the XTEST extension: GTK and most toolkits ignore keystrokes sent with XSendEvent.
#include "platform/key_injection.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "platform/linux/x_display.h"

namespace murmelo::platform {
namespace {

class XTestKeyInjector : public KeyInjector {
 public:
  Status send_paste_keystroke() override {
    if (!display_) display_ = open_private_display();
    if (!display_) return fail("XTest: cannot connect to the X display");
    Display* d = display_.get();
    int event_base, error_base, major, minor;
    if (!XTestQueryExtension(d, &event_base, &error_base, &major, &minor))
      return fail("XTest: the X server has no XTEST extension");
    KeyCode control = XKeysymToKeycode(d, XK_Control_L);
    KeyCode v = XKeysymToKeycode(d, XK_v);
    if (control == 0 || v == 0) return fail("XTest: the keyboard map has no Control or V key");

    if (!XTestFakeKeyEvent(d, control, True, CurrentTime)) return fail("XTest: Control could not be pressed");
    Status first_failure = done();
    if (!XTestFakeKeyEvent(d, v, True, CurrentTime) || !XTestFakeKeyEvent(d, v, False, CurrentTime))
      first_failure = fail("XTest: V could not be typed");
    if (!XTestFakeKeyEvent(d, control, False, CurrentTime) && first_failure)
      first_failure = fail("XTest: Control could not be released");
    XSync(d, False);
    return first_failure;
  }

 private:
  XDisplayPtr display_;
};

}  // namespace

std::unique_ptr<KeyInjector> open_key_injector() {
  install_private_error_handler();
  return std::make_unique<XTestKeyInjector>();
}

}  // namespace murmelo::platform
