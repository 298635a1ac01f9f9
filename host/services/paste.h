// paste_text and paste_text_to_active_window: the dictated text goes on the clipboard, the window the user was
// working in comes back to the front, the keystroke that window pastes on is sent (Ctrl+V; Ctrl+Shift+V in
// terminals; Shift+Insert with the text also as PRIMARY in xterm-like ones), Enter after it where the user wants
// that, and 1.2 s later the user's own clipboard text returns. The dictation's moment on the clipboard is kept out
// of clipboard histories unless the user wants it there. The paste pauses for the other programs, so each runs as a job on a thread of its own,
// one after another, and answers the page when it is done.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "core/command_table.h"
#include "core/paste_chord.h"
#include "core/paste_keys.h"
#include "platform/clipboard.h"
#include "platform/foreground_window.h"
#include "platform/key_injection.h"
#include "services/foreground_tracker.h"
#include "services/job_thread.h"

namespace murmelo::services {

// Runs a job on a thread of its own that outlives the call.
using Background = std::function<void(std::function<void()>)>;

// The user's choices for the paste, read from their settings at each paste.
struct PasteChoices {
  PasteKeyOverrides keys;         // the keystroke per application (`paste_keys`)
  EnterAfterPaste enter;          // the Enter switch and its per-application choices (`enter_after_paste`)
  bool hide_from_history = true;  // the text marked for clipboard managers to leave out
};

struct PasteDeps {
  std::shared_ptr<platform::Clipboard> clipboard;  // shared with the restore threads
  std::shared_ptr<Keyboard> keys;                   // used by the paste jobs only
  std::shared_ptr<platform::WindowSystem> windows;  // used by the paste jobs only
  std::shared_ptr<const LastForeignWindow> last_foreign;
  Pause pause;
  Background background;
  // The selection xterm-like terminals paste from; null where the platform has none.
  std::shared_ptr<platform::Clipboard> primary = nullptr;
  // The user's choices; null for the defaults.
  std::function<PasteChoices()> choices = nullptr;
  // Where the paste commands run; null runs them on the calling thread.
  RunJob run_job = nullptr;
};

// What the paste types into a window: the keystroke it pastes on, by its application and class names and the
// user's overrides, and whether Enter follows.
struct PasteTyping {
  PasteKeys keys;
  bool enter;
};
PasteTyping paste_typing_for_window(const PasteDeps& deps, const PasteChoices& choices,
                                    std::optional<platform::WindowId> window);

// Real pauses and detached threads.
Pause sleeping_pause();
Background detached_thread();

Status paste_text(const PasteDeps& deps, const std::string& text, bool from_panel);
Status paste_text_to_active_window(const PasteDeps& deps);
// Puts `saved` back after 1.2 s, only when the clipboard still holds `pasted`; any failure is ignored.
void restore_clipboard(platform::Clipboard& clipboard, const Pause& pause, const std::string& pasted,
                       const std::string& saved);

void add_paste_commands(CommandTable& table, PasteDeps deps);

}  // namespace murmelo::services
