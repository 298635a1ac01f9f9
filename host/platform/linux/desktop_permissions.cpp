/*
 * Forwards the request to ask again to the remote-desktop portal code.
 */
#include "platform/desktop_permissions.h"

#include "platform/linux/portal_remote_desktop.h"

namespace murmelo::platform {

void ask_desktop_permissions_again() { ask_session_remote_desktop_again(); }

}  // namespace murmelo::platform
