#include "platform/linux/portal_remote_desktop.h"

namespace murmelo::platform {

Result<std::unique_ptr<Keyboard>> open_remote_desktop_keys() {
  return fail("the RemoteDesktop portal is not supported yet");
}

Result<std::unique_ptr<Clipboard>> open_portal_clipboard() {
  return fail("the Clipboard portal is not supported yet");
}

}  // namespace murmelo::platform
