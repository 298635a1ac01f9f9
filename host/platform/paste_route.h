// The clipboard and the keys the paste of the path chosen at start-up goes through (core/desktop_paths.h): the
// window system's own, a desktop portal's, the wlroots tools', or a clipboard alone whose keys report that
// nothing can type into other applications here.
#pragma once

#include <memory>

#include "core/desktop_paths.h"
#include "platform/clipboard.h"
#include "platform/key_injection.h"

namespace murmelo::platform {

struct PasteRoute {
  std::shared_ptr<Clipboard> clipboard;
  std::shared_ptr<Clipboard> primary;  // the selection xterm-like terminals paste from; null where there is none
  std::shared_ptr<Keyboard> keys;
};

// Never holds a null clipboard or keyboard.
PasteRoute open_paste_route(PastePath paste, ClipboardPath clipboard);

}  // namespace murmelo::platform
