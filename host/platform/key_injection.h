// Synthetic keyboard input into whatever window has the keyboard focus.
#pragma once

#include <memory>

#include "base/result.h"
#include "core/paste_keys.h"

namespace murmelo::platform {

class KeyInjector {
 public:
  virtual ~KeyInjector() = default;
  // The paste keystroke `keys`: its modifiers down, its key down and up, its modifiers up. When a modifier cannot
  // be pressed nothing more is sent; otherwise every modifier pressed is released even when the key failed. The
  // error names the facility first ("XTest: ...").
  virtual Status send_paste_keystroke(PasteKeys keys) = 0;
};

// Never null: when the facility is missing, send_paste_keystroke() reports it.
std::unique_ptr<KeyInjector> open_key_injector();

}  // namespace murmelo::platform
