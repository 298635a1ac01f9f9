#include "platform/linux/portal_global_shortcuts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/app_paths.h"
#include "platform/linux/stand_in_portal.h"

namespace murmelo::platform {
namespace {

using nlohmann::json;

const Hotkey kCtrlShiftSpace = *parse_hotkey_text("Ctrl+Shift+Space");
const Hotkey kCtrlShiftL = *parse_hotkey_text("Ctrl+Shift+L");
const ShortcutDescriptions kDescriptions{"Hold to dictate", "Learn a correction"};

// The program's side: the portal hotkeys on their own connection to the stand-in, with what they report.
class PortalHotkeysTest : public ::testing::Test {
 protected:
  void start(const std::vector<std::string>& options) {
    portal_ = std::make_unique<StandInPortal>(options);
    auto bus = PortalBus::connect(kAppIdentifier, portal_->address());
    ASSERT_TRUE(bus) << bus.error();
    hotkeys_ = make_portal_global_shortcuts(bus.value(), [this](const Hotkey& hotkey, HotkeyTransition transition) {
      transitions_.push_back(std::string(transition == HotkeyTransition::kPressed ? "pressed " : "released ") +
                             canonical_hotkey_text(hotkey));
    });
    hotkeys_->report_binding_to([this](const ShortcutBinding& binding) { bindings_.push_back(binding); });
  }

  void register_both() {
    ASSERT_TRUE(hotkeys_->register_hotkey(kCtrlShiftSpace, HotkeyRole::kDictation));
    ASSERT_TRUE(hotkeys_->register_hotkey(kCtrlShiftL, HotkeyRole::kLearnCorrection));
    hotkeys_->describe(kDescriptions);
  }

  bool wait_for_bindings(size_t count) {
    return portal_->run_until([&] { return bindings_.size() >= count; });
  }
  bool wait_for_transitions(size_t count) {
    return portal_->run_until([&] { return transitions_.size() >= count; });
  }
  // The stand-in has sent Activated `count` times for the shortcut held now.
  bool wait_for_activations(int count) {
    return portal_->wait_for([count](const json& line) { return line.value("activations", 0) >= count; });
  }

  std::unique_ptr<StandInPortal> portal_;
  std::unique_ptr<GlobalHotkeys> hotkeys_;
  std::vector<std::string> transitions_;
  std::vector<ShortcutBinding> bindings_;
};

TEST_F(PortalHotkeysTest, RegistersTheAppIdThenBindsBothShortcutsInOneSessionWithDescriptionsAndTriggers) {
  start({});
  register_both();
  ASSERT_TRUE(wait_for_bindings(1));

  const auto calls = portal_->calls();
  ASSERT_GE(calls.size(), 3U);
  EXPECT_EQ(calls[0]["call"], "Registry.Register");
  EXPECT_EQ(calls[0]["args"][0], kAppIdentifier);
  EXPECT_EQ(calls[1]["call"], "GlobalShortcuts.CreateSession");
  const auto binds = portal_->calls("GlobalShortcuts.BindShortcuts");
  ASSERT_EQ(binds.size(), 1U);
  const json shortcuts = binds[0]["args"][1];
  EXPECT_EQ(shortcuts, json::parse(R"([
      ["dictation", {"description": "Hold to dictate", "preferred_trigger": "CTRL+SHIFT+space"}],
      ["learn-correction", {"description": "Learn a correction", "preferred_trigger": "CTRL+SHIFT+l"}]])"));

  EXPECT_EQ(bindings_[0].outcome, ShortcutBinding::Outcome::kBound);
  EXPECT_EQ(bindings_[0].dictation_trigger, "Ctrl+Shift+Space");
  EXPECT_EQ(bindings_[0].learn_correction_trigger, "Ctrl+Shift+L");
}

TEST_F(PortalHotkeysTest, NothingIsBoundUntilTheInterfaceHasDescribedTheShortcuts) {
  start({});
  ASSERT_TRUE(hotkeys_->register_hotkey(kCtrlShiftSpace, HotkeyRole::kDictation));
  portal_->run_until([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(portal_->calls("GlobalShortcuts.CreateSession").empty());
  hotkeys_->describe(kDescriptions);
  ASSERT_TRUE(wait_for_bindings(1));
  EXPECT_EQ(portal_->calls("GlobalShortcuts.BindShortcuts").size(), 1U);
}

// Each desktop's way of reporting a hold gives one press and one release; the learn shortcut is a hotkey like any
// other here (the shell ignores its release).
TEST_F(PortalHotkeysTest, OnePressAndOneReleasePerHoldOnEachDesktop) {
  for (const char* desktop : {"gnome", "kde"}) {
    SCOPED_TRACE(desktop);
    transitions_.clear();
    bindings_.clear();
    start({"--desktop", desktop});
    register_both();
    ASSERT_TRUE(wait_for_bindings(1));

    portal_->send("press dictation");
    ASSERT_TRUE(wait_for_transitions(1));
    // GNOME goes on sending Activated while the keys are held.
    if (std::string(desktop) == "gnome") {
      ASSERT_TRUE(wait_for_activations(4));
    }
    portal_->send("release dictation");
    ASSERT_TRUE(wait_for_transitions(2));
    portal_->send("press learn-correction");
    portal_->send("release learn-correction");
    ASSERT_TRUE(wait_for_transitions(4));
    EXPECT_EQ(transitions_, (std::vector<std::string>{"pressed shift+control+Space", "released shift+control+Space",
                                                       "pressed shift+control+KeyL", "released shift+control+KeyL"}));
    hotkeys_.reset();
    portal_.reset();
  }
}

TEST_F(PortalHotkeysTest, ReportsTheTriggersTheDesktopBoundAndChangedRatherThanTheOnesAskedFor) {
  start({"--bind-trigger", "dictation=Super+D", "--bind-trigger", "learn-correction="});
  register_both();
  ASSERT_TRUE(wait_for_bindings(1));
  EXPECT_EQ(bindings_[0].dictation_trigger, "Super+D");
  EXPECT_EQ(bindings_[0].learn_correction_trigger, "") << "a shortcut the desktop left without a trigger";

  portal_->send("change dictation Ctrl+Alt+Space");
  ASSERT_TRUE(wait_for_bindings(2));
  EXPECT_EQ(bindings_[1].outcome, ShortcutBinding::Outcome::kBound);
  EXPECT_EQ(bindings_[1].dictation_trigger, "Ctrl+Alt+Space");
}

TEST_F(PortalHotkeysTest, AsksForTheListWhenTheBindingAnswerLeavesTheShortcutsOut) {
  start({"--bind-without-shortcuts"});
  register_both();
  ASSERT_TRUE(wait_for_bindings(1));
  EXPECT_EQ(portal_->calls("GlobalShortcuts.ListShortcuts").size(), 1U);
  EXPECT_EQ(bindings_[0].dictation_trigger, "Ctrl+Shift+Space");
}

TEST_F(PortalHotkeysTest, ADismissedDialogIsReportedAndNoKeyReachesTheProgram) {
  start({"--refuse", "bind"});
  register_both();
  ASSERT_TRUE(wait_for_bindings(1));
  EXPECT_EQ(bindings_[0].outcome, ShortcutBinding::Outcome::kDismissed);
  portal_->send("press dictation");
  ASSERT_TRUE(portal_->wait_for([](const json& line) { return line.value("event", "") == "no-such-shortcut"; }));
  EXPECT_TRUE(transitions_.empty());
}

TEST_F(PortalHotkeysTest, ANewHotkeyClosesTheOldSessionAndBindsBothAgainInOne) {
  start({});
  register_both();
  ASSERT_TRUE(wait_for_bindings(1));
  ASSERT_TRUE(hotkeys_->unregister_all());
  ASSERT_TRUE(hotkeys_->register_hotkey(*parse_hotkey_text("Ctrl+Alt+D"), HotkeyRole::kDictation));
  ASSERT_TRUE(hotkeys_->register_hotkey(kCtrlShiftL, HotkeyRole::kLearnCorrection));
  ASSERT_TRUE(wait_for_bindings(2));

  EXPECT_EQ(portal_->calls("Session.Close").size(), 1U);
  const auto binds = portal_->calls("GlobalShortcuts.BindShortcuts");
  ASSERT_EQ(binds.size(), 2U);
  EXPECT_EQ(binds[1]["args"][1][0][1]["preferred_trigger"], "CTRL+ALT+d");
  EXPECT_EQ(bindings_[1].dictation_trigger, "Ctrl+Alt+D");

  portal_->send("press dictation");
  portal_->send("release dictation");
  ASSERT_TRUE(wait_for_transitions(2));
  EXPECT_EQ(transitions_[0], "pressed control+alt+KeyD");
}

TEST_F(PortalHotkeysTest, APortalWithoutTheRegistryOrTheShortcutsIsToldApart) {
  start({"--without", "registry", "--without", "global-shortcuts"});
  auto bus = PortalBus::connect(kAppIdentifier, portal_->address());
  ASSERT_TRUE(bus) << bus.error();
  EXPECT_FALSE(bus.value()->version(kGlobalShortcutsInterface));
  EXPECT_EQ(bus.value()->version("org.freedesktop.portal.RemoteDesktop"), 2U);
}

}  // namespace
}  // namespace murmelo::platform
