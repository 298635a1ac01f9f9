// Asks the accessibility layer whether the element that has the keyboard focus is a password field.
#pragma once

#include <memory>

#include "base/result.h"
#include "core/app_context_rules.h"

namespace murmelo::platform {

class PasswordProbe {
 public:
  virtual ~PasswordProbe() = default;
  // kUnknown when nothing has the focus or the accessibility layer fails. May block while the focused
  // application is slow to answer.
  virtual PasswordFieldAnswer focused_element_is_password() = 0;

  // A probe that follows the accessibility layer's focus events takes them in here, on its thread, until wake()
  // is called from another thread (a wake() before the wait ends the next wait at once); it answers true. A probe
  // that asks anew on every question has nothing to follow and answers false at once.
  virtual bool wait_for_events() { return false; }
  virtual void wake() {}
};

// Made on the thread that will ask, and used only there. The error is the whole diagnostic line (after the
// area tag) telling why password detection by the accessibility layer is off.
Result<std::unique_ptr<PasswordProbe>> open_password_probe();

}  // namespace murmelo::platform
