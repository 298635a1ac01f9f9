#include "platform/desktop_permissions.h"

namespace murmelo::platform {

// Windows asks nothing for synthetic input.
void ask_desktop_permissions_again() {}

}  // namespace murmelo::platform
