// Synthetic keyboard input into whatever window has the keyboard focus.
#pragma once

#include <memory>

#include "core/result.h"

namespace murmelo::platform {

class KeyInjector {
 public:
  virtual ~KeyInjector() = default;
  // Control down, V down and up, Control up. When Control cannot be pressed nothing more is sent; otherwise the
  // release of Control is sent even when V failed. The error names the facility first ("XTest: ...").
  virtual Status send_paste_keystroke() = 0;
};

// Never null: when the facility is missing, send_paste_keystroke() reports it.
std::unique_ptr<KeyInjector> open_key_injector();

}  // namespace murmelo::platform
