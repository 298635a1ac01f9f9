/*
 * Runs paste_text and the paste commands on fakes of the clipboard, the keyboard and the window
 * system, which share one journal with the recorded pauses, so no test really waits. A test sets
 * the fakes up, builds the dependencies with deps(), pastes, and compares the journaled steps.
 * Restores are queued instead of started, and run_background() plays them when the test wants
 * them. deps() copies the shared pointers, so a test that swaps last_foreign_ or primary_ must do
 * so before calling it.
 */
#include "services/paste.h"

#include <gtest/gtest.h>

#include <deque>

namespace murmelo::services {
namespace {

using std::chrono::milliseconds;

// Records every step of a paste in one journal so that the order and the pauses can be checked together.
struct Journal {
  // Entries are plain words with their value, such as "wait 80", "set B" or "ctrl+v"; the tests
  // compare them letter for letter.
  std::vector<std::string> steps;
  // Jobs wait here until a test runs them, so a test can change the clipboard between the paste
  // and its restore.
  std::vector<std::function<void()>> background;
};

class FakeClipboard : public platform::Clipboard {
 public:
  explicit FakeClipboard(Journal& journal, std::string label = "") : journal_(journal), label_(std::move(label)) {}
  Status set_text(const std::string& text) override {
    // Journaled before the refusal check, so a refused attempt still shows as a step.
    journal_.steps.push_back(label_ + "set " + text);
    if (refuse_set) return fail("another program holds the clipboard");
    // Keeps only what precedes the first NUL: "left\0right" is stored as "left", so reading it
    // back never matches. Without a NUL, find gives npos and substr keeps the whole text.
    content = text.substr(0, text.find('\0'));
    passing = false;
    return done();
  }
  Status set_passing_text(const std::string& text) override {
    // set_text clears the passing flag, so the flag has to be raised after this call.
    auto set = set_text(text);
    passing = true;
    return set;
  }
  Result<std::string> text() override {
    journal_.steps.push_back(label_ + "read");
    if (!content) return fail("the clipboard holds no text");
    return *content;
  }
  // No value means that the clipboard holds no text, and text() then fails.
  std::optional<std::string> content;
  bool passing = false;  // the content was set as a passing text
  bool refuse_set = false;

 private:
  Journal& journal_;
  std::string label_;
};

// Journals the keystroke as the target sees it: the keys down when the main key goes down ("ctrl+shift+v").
class FakeKeys : public Keyboard {
 public:
  explicit FakeKeys(Journal& journal) : journal_(journal) {}
  Result<Key> key_for(ChordKey key) override {
    // The failure comes from the key lookup, so a test with broken keys sees an error without any
    // key going down.
    if (broken) return fail("XTest: the X server has no XTEST extension");
    // The fake's key codes are the ChordKey values themselves, which lets press() and release()
    // cast them back.
    return static_cast<Key>(key);
  }
  std::vector<Key> held_modifiers() override { return {}; }
  Status press(Key key) override {
    const auto chord_key = static_cast<ChordKey>(key);
    // These three end a chord and are journaled; any other key counts as a modifier and is only
    // remembered. Control, shift, then V gives the single step "ctrl+shift+v", with the modifiers
    // in the order they went down.
    if (chord_key == ChordKey::kV || chord_key == ChordKey::kInsert || chord_key == ChordKey::kEnter) {
      std::string chord;
      for (ChordKey modifier : down_) chord += modifier == ChordKey::kControl ? "ctrl+" : "shift+";
      const char* key = chord_key == ChordKey::kV ? "v" : chord_key == ChordKey::kInsert ? "insert" : "enter";
      journal_.steps.push_back(chord + key);
    } else {
      // A modifier stays here until it is released, so one left down would show in the next chord,
      // for example as "ctrl+enter" where "enter" is expected.
      down_.push_back(chord_key);
    }
    return done();
  }
  Status release(Key key) override {
    // Main keys are never added to down_, so releasing one changes nothing.
    std::erase(down_, static_cast<ChordKey>(key));
    return done();
  }
  bool broken = false;

 private:
  Journal& journal_;
  std::vector<ChordKey> down_;
};

class FakeWindows : public platform::WindowSystem {
 public:
  explicit FakeWindows(Journal& journal) : journal_(journal) {}
  std::optional<platform::WindowId> foreground_window() override { return foreground; }
  // Without an executable the window has no known owner, which is reported as process 0; 42 is
  // just some other number.
  platform::ProcessId owning_process(platform::WindowId) override { return executable.empty() ? 0 : 42; }
  std::string executable_path(platform::ProcessId) override { return executable; }
  std::string title(platform::WindowId) override { return {}; }
  platform::WindowClass window_class(platform::WindowId) override { return names; }
  void bring_to_front(platform::WindowId window) override {
    // Only journals the request: foreground keeps its value, and a test that wants the window in
    // front sets it itself.
    journal_.steps.push_back("front " + std::to_string(window));
  }
  std::optional<platform::WindowId> foreground;
  std::string executable;
  platform::WindowClass names;

 private:
  Journal& journal_;
};

class PasteTest : public ::testing::Test {
 protected:
  // The lambdas capture the fixture, so the result must not outlive the test. The choices are read
  // from the members when they are asked for, unlike the pointers, which are copied here.
  PasteDeps deps() {
    return {clipboard_, keys_, windows_, last_foreign_,
            [this](milliseconds pause) { journal_.steps.push_back("wait " + std::to_string(pause.count())); },
            [this](std::function<void()> job) { journal_.background.push_back(std::move(job)); },
            primary_,
            [this] { return PasteChoices{overrides_, enter_, hide_from_history_}; }};
  }
  // Runs the restores that the paste left behind, as their threads would.
  void run_background() {
    // Moving the list out leaves the journal's own list empty, so a second call repeats no
    // restore, and a job that queued another could not disturb the loop.
    auto jobs = std::move(journal_.background);
    for (auto& job : jobs) job();
  }
  // Adds up the pauses journaled since the last clear: "wait 80" and "wait 15" give 95. The pause
  // of a restore counts only once its job has run.
  long total_wait() const {
    long total = 0;
    for (const auto& step : journal_.steps)
      if (step.rfind("wait ", 0) == 0) total += std::stol(step.substr(5));
    return total;
  }

  // Declared before the fakes, which keep a reference to it, so that it is destroyed after them.
  Journal journal_;
  std::shared_ptr<FakeClipboard> clipboard_ = std::make_shared<FakeClipboard>(journal_);
  std::shared_ptr<FakeKeys> keys_ = std::make_shared<FakeKeys>(journal_);
  std::shared_ptr<FakeWindows> windows_ = std::make_shared<FakeWindows>(journal_);
  std::shared_ptr<LastForeignWindow> last_foreign_ = std::make_shared<LastForeignWindow>();
  // The label tells its steps apart from those of the ordinary clipboard: "primary set B" against
  // "set B".
  std::shared_ptr<FakeClipboard> primary_ = std::make_shared<FakeClipboard>(journal_, "primary ");
  PasteKeyOverrides overrides_;
  EnterAfterPaste enter_;
  bool hide_from_history_ = true;
};

TEST_F(PasteTest, BringsTheLastForeignWindowBackPastesAndRestoresTheSavedText) {
  clipboard_->content = "A";
  last_foreign_->remember(7);
  windows_->foreground = 3;
  ASSERT_TRUE(paste_text(deps(), "B", false));
  // The first read saves A. Window 3 is in front, so 7 is raised and given 60 ms to settle; the
  // second read confirms that B arrived before the keystroke is sent.
  EXPECT_EQ(journal_.steps, (std::vector<std::string>{"read", "wait 80", "front 7", "wait 60", "set B", "wait 15",
                                                     "read", "ctrl+v", "wait 250"}));
  EXPECT_EQ(clipboard_->content, "B");
  journal_.steps.clear();
  run_background();
  // The restore reads before it writes, since it may put A back only while the clipboard still
  // holds B.
  EXPECT_EQ(journal_.steps, (std::vector<std::string>{"wait 1200", "read", "set A"}));
  EXPECT_EQ(clipboard_->content, "A");
}

TEST_F(PasteTest, PauseLengthsFollowWhereTheDictationWasMade) {
  struct Case {
    const char* name;
    bool from_panel;
    bool has_foreign_window;
    long expected_wait;
  };
  // Each sum is the opening 80, the settling pause if a foreign window is known (60, or 200 from
  // the panel), 15 after the set, and 250 or 600 after the keystroke. The restores are never run
  // here, so their 1200 stays out.
  const Case cases[] = {
      {"capsule, no window yet", false, false, 80 + 15 + 250},
      {"capsule, window known", false, true, 80 + 60 + 15 + 250},
      {"panel, no window yet", true, false, 80 + 15 + 600},
      {"panel, window known", true, true, 80 + 200 + 15 + 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal_.steps.clear();
    // A fresh object for each case, because the third case must not see the window remembered in
    // the second.
    last_foreign_ = std::make_shared<LastForeignWindow>();
    if (c.has_foreign_window) last_foreign_->remember(9);
    ASSERT_TRUE(paste_text(deps(), "text", c.from_panel));
    EXPECT_EQ(total_wait(), c.expected_wait);
  }
}

TEST_F(PasteTest, AWindowAlreadyInFrontIsNotRaisedButStillGetsItsSettlingPause) {
  last_foreign_->remember(7);
  windows_->foreground = 7;
  ASSERT_TRUE(paste_text(deps(), "B", true));
  EXPECT_EQ(std::count(journal_.steps.begin(), journal_.steps.end(), "front 7"), 0);
  // The steps before it are the saving read and "wait 80", so index 2 is the settling pause, with
  // no "front 7" in between.
  EXPECT_EQ(journal_.steps[2], "wait 200");
}

TEST_F(PasteTest, ATextWithANulNeverVerifiesYetIsPastedAfterFiveAttempts) {
  testing::internal::CaptureStderr();
  // The length is given because construction from the bare literal would stop at the NUL: 4
  // letters, the NUL and 5 letters make 10.
  ASSERT_TRUE(paste_text(deps(), std::string("left\0right", 10), false));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count_if(journal_.steps.begin(), journal_.steps.end(),
                          [](const std::string& s) { return s.rfind("set ", 0) == 0; }),
            5);
  // Five attempts each wait 15 after the set, with 20 between one attempt and the next, hence four
  // of those: 80 + 75 + 80 + 250 = 485.
  EXPECT_EQ(total_wait(), 80 + 5 * 15 + 4 * 20 + 250);
  EXPECT_EQ(journal_.steps[journal_.steps.size() - 2], "ctrl+v");
  EXPECT_NE(log.find("[paste] предупреждение: буфер не подтвердил наш текст после 5 попыток"), std::string::npos);
}

TEST_F(PasteTest, FailuresStopThePasteAndRestoreNothing) {
  clipboard_->content = "A";
  clipboard_->refuse_set = true;
  auto refused = paste_text(deps(), "B", false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "clipboard set: another program holds the clipboard");
  EXPECT_EQ(std::count(journal_.steps.begin(), journal_.steps.end(), "ctrl+v"), 0);

  // The refused set left A in place, so this second paste has a text it could restore; the empty
  // background list below shows that it queues nothing after a failed keystroke.
  clipboard_->refuse_set = false;
  keys_->broken = true;
  auto not_typed = paste_text(deps(), "B", false);
  ASSERT_FALSE(not_typed);
  EXPECT_EQ(not_typed.error(), "XTest: the X server has no XTEST extension");
  EXPECT_EQ(clipboard_->content, "B");  // the text stays for the user to paste by hand
  EXPECT_TRUE(journal_.background.empty());
}

// The saving read fails on an empty clipboard. That does not stop the paste, but there is nothing
// to put back, so B stays.
TEST_F(PasteTest, NothingIsRestoredWhenTheClipboardHeldNoText) {
  ASSERT_TRUE(paste_text(deps(), "B", false));
  EXPECT_TRUE(journal_.background.empty());
  EXPECT_EQ(clipboard_->content, "B");
}

TEST_F(PasteTest, ACopyMadeBeforeTheRestoreIsKept) {
  clipboard_->content = "A";
  ASSERT_TRUE(paste_text(deps(), "B", false));
  // Stands for a copy by the user. The restore reads N where it expects B and leaves it alone.
  clipboard_->content = "N";
  run_background();
  EXPECT_EQ(clipboard_->content, "N");
}

// The second paste starts while B is still on the clipboard and saves B as the earlier text. A is
// known only to the first restore, which gives up on finding D, so A does not come back.
TEST_F(PasteTest, TwoQuickDictationsEndWithTheFirstDictationOnTheClipboard) {
  clipboard_->content = "A";
  ASSERT_TRUE(paste_text(deps(), "B", false));
  ASSERT_TRUE(paste_text(deps(), "D", false));
  run_background();  // the first restore finds D and leaves it; the second puts back B
  EXPECT_EQ(clipboard_->content, "B");
}

#ifndef _WIN32
// Built only outside Windows, like the tests after it up to the #endif. The primary selection is
// saved before it is overwritten, and each of the two restores checks its own clipboard, so one
// may be kept while the other is put back.
TEST_F(PasteTest, AnXtermGetsShiftInsertWithTheTextAlsoAsPrimaryAndBothComeBack) {
  clipboard_->content = "A";
  primary_->content = "selected";
  last_foreign_->remember(7);
  windows_->foreground = 7;
  windows_->executable = "/usr/bin/xterm";
  windows_->names = {"xterm", "XTerm"};
  ASSERT_TRUE(paste_text(deps(), "B", false));
  EXPECT_EQ(journal_.steps, (std::vector<std::string>{"read", "wait 80", "wait 60", "set B", "wait 15", "read",
                                                     "primary read", "primary set B", "shift+insert", "wait 250"}));
  journal_.steps.clear();
  primary_->content = "a new selection";  // the user selected something since: it stays
  run_background();
  EXPECT_EQ(clipboard_->content, "A");
  EXPECT_EQ(primary_->content, "a new selection");

  // The second round leaves the primary untouched after the paste, so its restore finds C there
  // and brings the selection back.
  primary_->content = "selected";
  ASSERT_TRUE(paste_text(deps(), "C", false));
  run_background();
  EXPECT_EQ(primary_->content, "selected");
}

TEST_F(PasteTest, TheKeystrokeFollowsTheTargetAndTheUsersChoice) {
  struct Case {
    const char* executable;
    platform::WindowClass names;
    PasteKeyOverrides overrides;
    const char* keys;
  };
  // The first two cases follow what is known of the program, and the next two show a user's choice
  // deciding, both for an unfamiliar program and against the shift+insert that xterm gets by
  // default.
  const Case cases[] = {
      {"/usr/bin/lxterminal", {"lxterminal", "Lxterminal"}, {}, "ctrl+shift+v"},
      {"/usr/bin/mousepad", {"mousepad", "Mousepad"}, {}, "ctrl+v"},
      {"/opt/myterm/myterm", {"myterm", "MyTerm"}, {{"myterm", PasteKeys::kCtrlShiftV}}, "ctrl+shift+v"},
      {"/usr/bin/xterm", {"xterm", "XTerm"}, {{"xterm", PasteKeys::kCtrlV}}, "ctrl+v"},
      {"", {}, {}, "ctrl+v"},  // an owner that cannot be told
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.executable);
    journal_.steps.clear();
    windows_->foreground = 3;  // no last foreign window: the window in front is the target
    windows_->executable = c.executable;
    windows_->names = c.names;
    overrides_ = c.overrides;
    ASSERT_TRUE(paste_text(deps(), "B", false));
    // The last step is the pause after the keystroke, so the keystroke is the one before it.
    EXPECT_EQ(journal_.steps[journal_.steps.size() - 2], c.keys);
    // The text goes to the primary selection only along with shift+insert, which no case here ends
    // up sending, not even xterm with its override.
    EXPECT_EQ(std::count(journal_.steps.begin(), journal_.steps.end(), "primary set B"), 0);
  }
}

TEST_F(PasteTest, TheDictationIsAPassingTextTheUsersClipboardIsNot) {
  for (const bool hide : {true, false}) {
    SCOPED_TRACE(hide);
    clipboard_->content = "A";
    hide_from_history_ = hide;
    ASSERT_TRUE(paste_text(deps(), "B", false));
    // With hiding on, the dictation goes through set_passing_text; with it off, through the plain
    // set, which leaves the flag down.
    EXPECT_EQ(clipboard_->passing, hide);
    run_background();
    EXPECT_EQ(clipboard_->content, "A");
    EXPECT_FALSE(clipboard_->passing) << "the restored text is the user's own";
  }
}

TEST_F(PasteTest, EnterFollowsThePasteOnceTheTargetHadTimeToReadTheClipboard) {
  struct Case {
    const char* executable;
    EnterAfterPaste enter;
    std::vector<std::string> ending;
  };
  // The flag is the general choice and the map holds choices per program. An entry for the target
  // wins in either direction, while an entry for another program leaves the general choice in
  // force. The window class stays unset here, so the programs are recognised by their executable
  // alone.
  const Case cases[] = {
      {"/usr/bin/mousepad", {true, {}}, {"ctrl+v", "wait 250", "enter"}},
      {"/usr/bin/lxterminal", {true, {}}, {"ctrl+shift+v", "wait 250", "enter"}},
      {"/usr/bin/mousepad", {true, {{"mousepad", false}}}, {"read", "ctrl+v", "wait 250"}},
      {"/usr/bin/mousepad", {false, {{"mousepad", true}}}, {"ctrl+v", "wait 250", "enter"}},
      {"/usr/bin/mousepad", {false, {{"slack", true}}}, {"read", "ctrl+v", "wait 250"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.executable);
    journal_.steps.clear();
    journal_.background.clear();
    clipboard_->content = "A";
    windows_->foreground = 3;
    windows_->executable = c.executable;
    enter_ = c.enter;
    ASSERT_TRUE(paste_text(deps(), "B", false));
    // Three steps are enough to tell the outcomes apart: with Enter they finish on "enter",
    // without it the window reaches back to the verifying read.
    const std::vector<std::string> ending(journal_.steps.end() - 3, journal_.steps.end());
    EXPECT_EQ(ending, c.ending);
    run_background();
    EXPECT_EQ(clipboard_->content, "A") << "the user's clipboard comes back as without Enter";
  }
}

TEST_F(PasteTest, WithoutAPrimarySelectionShiftInsertIsSentAlone) {
  primary_ = nullptr;
  windows_->foreground = 3;
  // No executable is set, so the owner is unknown and the window class alone has to identify the
  // terminal.
  windows_->names = {"xterm", "XTerm"};
  ASSERT_TRUE(paste_text(deps(), "B", false));
  EXPECT_EQ(journal_.steps[journal_.steps.size() - 2], "shift+insert");
}
#endif

TEST_F(PasteTest, CommandsAnswerNullOrTheErrorText) {
  CommandTable table;
  add_paste_commands(table, deps());
  EXPECT_EQ(table.invoke("paste_text", {{"text", "B"}, {"fromPanel", false}}).value(), nullptr);
  journal_.steps.clear();
  EXPECT_EQ(table.invoke("paste_text_to_active_window", nlohmann::json::object()).value(), nullptr);
  // This command sends only the keystroke: it neither reads nor sets the clipboard, which still
  // holds B from the command before.
  EXPECT_EQ(journal_.steps, (std::vector<std::string>{"wait 80", "ctrl+v"}));
  EXPECT_EQ(clipboard_->content, "B");
  keys_->broken = true;
  EXPECT_EQ(table.invoke("paste_text_to_active_window", nlohmann::json::object()).error(),
            "XTest: the X server has no XTEST extension");
}

TEST_F(PasteTest, ThePasteRunsAsAJobThatAnswersWhenItIsDone) {
  std::vector<std::pair<std::function<CommandResult()>, Answer>> queued;
  PasteDeps jobs = deps();
  // Keeps the work and its answer apart instead of running them, so the test can look at the state
  // in between.
  jobs.run_job = [&queued](std::function<CommandResult()> work, Answer answer) {
    queued.emplace_back(std::move(work), std::move(answer));
  };
  CommandTable table;
  add_paste_commands(table, jobs);
  std::vector<CommandResult> answers;
  table.dispatch("paste_text", {{"text", "B"}, {"fromPanel", false}},
                 [&answers](CommandResult result) { answers.push_back(std::move(result)); });
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_TRUE(journal_.steps.empty());  // nothing has run on the caller's thread
  EXPECT_TRUE(answers.empty());
  // Does what a worker would: runs the paste, then hands its result to the answer, which passes it
  // on to the callback given to dispatch.
  queued[0].second(queued[0].first());
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].value(), nullptr);
  EXPECT_EQ(clipboard_->content, "B");
}

}  // namespace
}  // namespace murmelo::services
