#include "shell/hotkey_service.h"

#include <gtest/gtest.h>

#include "shell/fake_capsule_window.h"
#include "shell/settings_fixture.h"

namespace murmelo::shell {
namespace {

using testing::FakeCapsuleWindow;
using testing::Journal;
using testing::SettingsFixture;

// Records what the program asks of the facility; combinations in `taken` belong to another program.
class FakeHotkeys final : public platform::GlobalHotkeys {
 public:
  explicit FakeHotkeys(Journal& journal) : journal_(journal) {}
  std::vector<std::string> taken;
  bool unregister_fails = false;

  Status register_hotkey(const Hotkey& hotkey, platform::HotkeyRole role) override {
    const std::string name = canonical_hotkey_text(hotkey);
    for (const auto& t : taken) {
      if (t == name) {
        journal_.add("refused " + name);
        return fail("hotkey " + name + " is already taken by another application");
      }
    }
    journal_.add(role == platform::HotkeyRole::kLearnCorrection ? "register learn " + name : "register " + name);
    return done();
  }
  Status unregister_all() override {
    if (unregister_fails) return fail("cannot release");
    journal_.add("unregister all");
    return done();
  }

 private:
  Journal& journal_;
};

class HotkeyServiceTest : public ::testing::Test {
 protected:
  explicit HotkeyServiceTest(const std::string& settings = "") : settings_(settings) {}
  HotkeyService& service(services::StoreSource store = {}) {
    service_ = std::make_unique<HotkeyService>(
        testing::fake_context(window_, slots_, journal_, store ? store : settings_.source()));
    service_->attach(&hotkeys_);
    return *service_;
  }

  Journal journal_;
  FakeCapsuleWindow window_{journal_};
  FakeHotkeys hotkeys_{journal_};
  ShellSlots slots_;
  SettingsFixture settings_;
  std::unique_ptr<HotkeyService> service_;
};

TEST_F(HotkeyServiceTest, StartUpRegistersTheDefaultsAndRemembersTheLearnHotkey) {
  service().register_main_at_startup();
  service_->register_learn_at_startup();
  EXPECT_EQ(journal_.entries(), (std::vector<std::string>{"register shift+control+Space", "register learn shift+control+KeyL"}));
  EXPECT_EQ(slots_.learn_hotkey, parse_hotkey_text("Ctrl+Shift+L"));
}

TEST_F(HotkeyServiceTest, AMainHotkeyHeldElsewhereIsReportedAndTheLearnHotkeyIsStillRemembered) {
  hotkeys_.taken = {"shift+control+Space", "shift+control+KeyL"};
  ::testing::internal::CaptureStderr();
  service().register_main_at_startup();
  service_->register_learn_at_startup();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "[hotkey] НЕ удалось зарегистрировать Ctrl+Shift+Space: hotkey shift+control+Space is already taken "
                 "by another application\n");
  EXPECT_EQ(journal_.entries(), (std::vector<std::string>{"refused shift+control+Space",
                                                          R"(event hotkey-register-failed "Ctrl+Shift+Space")",
                                                          "refused shift+control+KeyL"}));
  EXPECT_TRUE(slots_.learn_hotkey);
}

class StoredHotkeysTest : public HotkeyServiceTest {
 protected:
  StoredHotkeysTest() : HotkeyServiceTest(R"({"hotkey": "Ctrl+1", "learnHotkey": "Alt+F2"})") {}
};

TEST_F(StoredHotkeysTest, AnInvalidStoredMainHotkeyIsSkippedSilentlyAndTheStoredLearnHotkeyIsUsed) {
  service().register_main_at_startup();
  service_->register_learn_at_startup();
  EXPECT_EQ(journal_.entries(), std::vector<std::string>{"register learn alt+F2"});
}

TEST_F(HotkeyServiceTest, UpdateReleasesBothRegistersTheNewOneRestoresLearnAndStoresTheTextVerbatim) {
  slots_.learn_hotkey = *parse_hotkey_text("Ctrl+Shift+L");
  EXPECT_TRUE(service().update_hotkey(" ctrl + ALT + d "));
  EXPECT_EQ(journal_.entries(), (std::vector<std::string>{"unregister all", "register control+alt+KeyD",
                                                          "register learn shift+control+KeyL"}));
  EXPECT_EQ(settings_.on_disk()["hotkey"], " ctrl + ALT + d ");
}

TEST_F(HotkeyServiceTest, UpdateFailuresLeaveTheSettingAndTheLearnHotkeyAlone) {
  slots_.learn_hotkey = *parse_hotkey_text("Ctrl+Shift+L");
  for (const char* text : {"Ctrl+1", "Ctrl+Enter", "Ctrl+Shift", "", "Ctrl+Space+Q1"}) {
    auto result = service().update_hotkey(text);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error(), std::string("Неверный формат хоткея: ") + text);
  }
  hotkeys_.taken = {"control+alt+KeyD"};
  auto taken = service().update_hotkey("Ctrl+Alt+D");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), "hotkey control+alt+KeyD is already taken by another application");
  hotkeys_.unregister_fails = true;
  auto stuck = service().update_hotkey("F9");
  ASSERT_FALSE(stuck);
  EXPECT_EQ(stuck.error(), "cannot release");
  for (const auto& entry : journal_.entries()) EXPECT_FALSE(entry.starts_with("register ")) << entry;
  EXPECT_EQ(settings_.on_disk(), nullptr);
}

TEST_F(HotkeyServiceTest, WithoutAStoreTheNewHotkeyStaysRegisteredAndTheErrorIsAnswered) {
  auto result = service([] { return nullptr; }).update_hotkey("F9");
  ASSERT_FALSE(result);
  EXPECT_EQ(journal_.entries().back(), "register F9");
}

TEST_F(HotkeyServiceTest, TransitionsBecomePageEventsAndTheLearnHotkeyWins) {
  slots_.learn_hotkey = *parse_hotkey_text("Ctrl+Shift+L");
  const HotkeyService& handler = service();
  handler.on_transition(*parse_hotkey_text("Space+Control+Shift"), HotkeyTransition::kPressed);
  handler.on_transition(*parse_hotkey_text("SHIFT+CTRL+SPACE"), HotkeyTransition::kReleased);
  handler.on_transition(*parse_hotkey_text("Shift+Ctrl+L"), HotkeyTransition::kPressed);
  handler.on_transition(*parse_hotkey_text("Shift+Ctrl+L"), HotkeyTransition::kReleased);
  EXPECT_EQ(journal_.entries(), (std::vector<std::string>{R"(event hotkey-pressed "shift+control+Space")",
                                                          R"(event hotkey-released "shift+control+Space")",
                                                          "event learn-correction null"}));
}

}  // namespace
}  // namespace murmelo::shell
