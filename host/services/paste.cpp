#include "services/paste.h"

#include <thread>

#include "core/log.h"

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

void bring_back_last_foreign_window(const PasteDeps& deps, bool from_panel) {
  auto window = deps.last_foreign->get();
  if (!window) return;
  if (deps.windows->foreground_window() != window) deps.windows->bring_to_front(*window);
  deps.pause(from_panel ? kFocusSettleFromPanel : kFocusSettle);
}

// The text is set, then read back until it is seen; a clipboard that never confirms is warned about only.
Status set_and_verify(const PasteDeps& deps, const std::string& text) {
  for (int attempt = 1;; ++attempt) {
    if (auto set = deps.clipboard->set_text(text); !set) return fail("clipboard set: " + set.error());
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

}  // namespace

Pause sleeping_pause() {
  return [](milliseconds duration) { std::this_thread::sleep_for(duration); };
}

Background detached_thread() {
  return [](std::function<void()> job) { std::thread(std::move(job)).detach(); };
}

Status paste_text(const PasteDeps& deps, const std::string& text, bool from_panel) {
  auto saved = deps.clipboard->text();
  deps.pause(kBeforeFocus);
  bring_back_last_foreign_window(deps, from_panel);
  if (auto verified = set_and_verify(deps, text); !verified) return verified;
  if (auto sent = deps.keys->send_paste_keystroke(); !sent) return sent;
  deps.pause(from_panel ? kAfterKeystrokeFromPanel : kAfterKeystroke);
  if (saved) {
    deps.background([clipboard = deps.clipboard, pause = deps.pause, pasted = text, saved = saved.value()] {
      restore_clipboard(*clipboard, pause, pasted, saved);
    });
  }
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
  return deps.keys->send_paste_keystroke();
}

void add_paste_commands(CommandTable& table, PasteDeps deps) {
  auto to_answer = [](const Status& status) -> CommandResult {
    if (!status) return fail(status.error());
    return nlohmann::json(nullptr);
  };
  table.add("paste_text", {{"text", ArgType::kText}, {"fromPanel", ArgType::kBoolean}},
            [deps, to_answer](const CommandArgs& args) {
              return to_answer(paste_text(deps, args.text("text"), args.boolean("fromPanel")));
            });
  table.add("paste_text_to_active_window", {},
            [deps, to_answer](const CommandArgs&) { return to_answer(paste_text_to_active_window(deps)); });
}

}  // namespace murmelo::services
