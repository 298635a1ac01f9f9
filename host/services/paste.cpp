#include "services/paste.h"

#include <thread>

#include "base/log.h"
#include "core/trace_steps.h"
#include "services/foreground_application.h"

namespace murmelo::services {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kBeforeFocus{80};
constexpr milliseconds kFocusSettle{60};
constexpr milliseconds kFocusSettleFromPanel{200};
constexpr milliseconds kVerifyWait{15};
constexpr milliseconds kBetweenAttempts{20};
constexpr int kSetAttempts = 5;
constexpr milliseconds kAfterKeystroke{250};
constexpr milliseconds kAfterKeystrokeFromPanel{600};
constexpr milliseconds kRestoreDelay{1200};

// The last foreign window, brought back to the front when another one is there; nothing when none is known yet.
std::optional<platform::WindowId> bring_back_last_foreign_window(const PasteDeps& deps) {
  auto window = deps.last_foreign->get();
  if (window && deps.windows->foreground_window() != window) deps.windows->bring_to_front(*window);
  return window;
}

void restore_later(const PasteDeps& deps, const std::shared_ptr<platform::Clipboard>& selection,
                   const std::string& pasted, const Result<std::string>& saved) {
  if (!saved) return;
  deps.background([selection, pause = deps.pause, pasted, saved = saved.value()] {
    restore_clipboard(*selection, pause, pasted, saved);
  });
}

// The text is set, then read back until it is seen; a clipboard that never confirms is warned about only.
Status set_and_verify(const PasteDeps& deps, const std::string& text, bool hide_from_history) {
  for (int attempt = 1;; ++attempt) {
    auto set = hide_from_history ? deps.clipboard->set_passing_text(text) : deps.clipboard->set_text(text);
    if (!set) return fail("clipboard set: " + set.error());
    deps.pause(kVerifyWait);
    auto read_back = deps.clipboard->text();
    if (read_back && read_back.value() == text) return done();
    if (attempt == kSetAttempts) {
      log_line("[paste]", "предупреждение: буфер не подтвердил наш текст после 5 попыток");
      return done();
    }
    deps.pause(kBetweenAttempts);
  }
}

PasteChoices user_choices(const PasteDeps& deps) { return deps.choices ? deps.choices() : PasteChoices{}; }

}  // namespace

Pause sleeping_pause() {
  return [](milliseconds duration) { std::this_thread::sleep_for(duration); };
}

Background detached_thread() {
  return [](std::function<void()> job) { std::thread(std::move(job)).detach(); };
}

PasteTyping paste_typing_for_window(const PasteDeps& deps, const PasteChoices& choices,
                                    std::optional<platform::WindowId> window) {
  if (!window) return {paste_keys_for({}, choices.keys, kHostPlatformNames), enter_after_paste_for("", choices.enter)};
  const std::string application = application_name(*deps.windows, *window);
  const platform::WindowClass names = deps.windows->window_class(*window);
  const PasteTyping typing{
      paste_keys_for({application, names.instance, names.name}, choices.keys, kHostPlatformNames),
      enter_after_paste_for(application, choices.enter)};
  log_line("[paste]", std::string(paste_keys_text(typing.keys)) + (typing.enter ? " + enter" : "") + " → " +
                          (application.empty() ? names.name : application));
  return typing;
}

Status paste_text(const PasteDeps& deps, const std::string& text, bool from_panel) {
  trace_step("paste asked");
  const PasteChoices choices = user_choices(deps);
  auto saved = deps.clipboard->text();
  trace_step("paste clipboard saved");
  deps.pause(kBeforeFocus);
  const auto brought_back = bring_back_last_foreign_window(deps);
  const auto target = brought_back ? brought_back : deps.windows->foreground_window();
  // Looked up before the window's settling pause rather than after it, so the pause covers the lookup.
  const PasteTyping typing = paste_typing_for_window(deps, choices, target);
  if (brought_back) deps.pause(from_panel ? kFocusSettleFromPanel : kFocusSettle);
  trace_step("paste target in front");
  if (auto verified = set_and_verify(deps, text, choices.hide_from_history); !verified) return verified;
  trace_step("paste clipboard verified");
  // Shift+Insert pastes PRIMARY in xterm-like terminals: the text goes there too, and comes back out the same way.
  const bool through_primary = typing.keys == PasteKeys::kShiftInsert && deps.primary;
  Result<std::string> saved_primary = fail("not used");
  if (through_primary) {
    saved_primary = deps.primary->text();
    if (auto set = deps.primary->set_text(text); !set) return fail("clipboard set: PRIMARY: " + set.error());
  }
  if (auto sent = type_paste_chord(*deps.keys, typing.keys, deps.pause); !sent) return sent;
  trace_step("paste keystroke sent");
  // Also the time the target takes to read the clipboard: an Enter sooner could send the line before the text.
  deps.pause(from_panel ? kAfterKeystrokeFromPanel : kAfterKeystroke);
  if (typing.enter) {
    if (auto sent = type_enter(*deps.keys, deps.pause); !sent) return sent;
  }
  restore_later(deps, deps.clipboard, text, saved);
  if (through_primary) restore_later(deps, deps.primary, text, saved_primary);
  return done();
}

void restore_clipboard(platform::Clipboard& clipboard, const Pause& pause, const std::string& pasted,
                       const std::string& saved) {
  pause(kRestoreDelay);
  auto current = clipboard.text();
  // Anything else there now was put by the user or another program since the paste, and stays.
  if (current && current.value() == pasted) (void)clipboard.set_text(saved);
}

Status paste_text_to_active_window(const PasteDeps& deps) {
  deps.pause(kBeforeFocus);
  const auto typing = paste_typing_for_window(deps, user_choices(deps), deps.windows->foreground_window());
  return type_paste_chord(*deps.keys, typing.keys, deps.pause);
}

void add_paste_commands(CommandTable& table, PasteDeps deps) {
  const auto run = [run_job = deps.run_job](std::function<Status()> paste, Answer answer) {
    auto work = [paste = std::move(paste)]() -> CommandResult {
      if (auto pasted = paste(); !pasted) return fail(pasted.error());
      return nlohmann::json(nullptr);
    };
    if (!run_job) return answer(work());
    run_job(std::move(work), std::move(answer));
  };
  table.add_job("paste_text", {{"text", ArgType::kText}, {"fromPanel", ArgType::kBoolean}},
                [deps, run](const CommandArgs& args, Answer answer) {
                  run([deps, text = args.text("text"), from_panel = args.boolean("fromPanel")] {
                    return paste_text(deps, text, from_panel);
                  }, std::move(answer));
                });
  table.add_job("paste_text_to_active_window", {}, [deps, run](const CommandArgs&, Answer answer) {
    run([deps] { return paste_text_to_active_window(deps); }, std::move(answer));
  });
}

}  // namespace murmelo::services
