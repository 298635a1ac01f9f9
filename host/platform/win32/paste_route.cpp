#include "platform/paste_route.h"

namespace murmelo::platform {

// Windows has one way: the clipboard and SendInput.
PasteRoute open_paste_route(PastePath, ClipboardPath) {
  return {open_system_clipboard(), open_primary_selection(), open_key_injector()};
}

}  // namespace murmelo::platform
