// The system clipboard as text. The platform keeps what was set available to every other program after the call
// has returned, and while the program's event loop is busy.
#pragma once

#include <memory>
#include <string>

#include "base/result.h"

namespace murmelo::platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Replaces the clipboard's content with `text` (UTF-8), the only format kept. Fails with the clipboard's own
  // description when it cannot be taken.
  virtual Status set_text(const std::string& text) = 0;
  // Sets a text that stays on the clipboard only for a moment (a paste's): marked, where the system has a way, so
  // that clipboard histories and managers leave it out. Where it has none, the same as set_text.
  virtual Status set_passing_text(const std::string& text) { return set_text(text); }
  // The clipboard's text as UTF-8, cut at the first NUL. Fails when the clipboard holds no text, cannot be
  // opened, or its owner does not answer in time.
  virtual Result<std::string> text() = 0;
};

// The user's clipboard. Never null: when the clipboard cannot be reached each call reports why.
std::unique_ptr<Clipboard> open_system_clipboard();

// The X11 PRIMARY selection, which xterm-like terminals paste on Shift+Insert; null where the platform has none.
std::unique_ptr<Clipboard> open_primary_selection();

}  // namespace murmelo::platform
