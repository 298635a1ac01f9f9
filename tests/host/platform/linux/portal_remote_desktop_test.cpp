#include "platform/linux/portal_remote_desktop.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/app_paths.h"
#include "platform/linux/stand_in_portal.h"

namespace murmelo::platform {
namespace {

using nlohmann::json;

// The credential vault's place for the restore token, in memory.
struct TokenVault {
  std::mutex mutex;
  std::string token;
  std::vector<std::string> saved;

  RestoreTokenStore store() {
    return {[this] {
              std::lock_guard lock(mutex);
              return token;
            },
            [this](const std::string& next) {
              std::lock_guard lock(mutex);
              token = next;
              saved.push_back(next);
            }};
  }
};

class PortalPasteTest : public ::testing::Test {
 protected:
  void start_portal(const std::vector<std::string>& options) { portal_ = std::make_unique<StandInPortal>(options); }

  // The program starting (again): a connection of its own and the vault as it was left.
  std::shared_ptr<RemoteDesktopPortal> start_program() {
    auto bus = PortalBus::connect(kAppIdentifier, portal_->address());
    EXPECT_TRUE(bus) << bus.error();
    return std::make_shared<RemoteDesktopPortal>(bus.value(), vault_.store());
  }

  // Whether the desktop showed its dialog at the start with this number (1 for the first).
  bool dialog_shown(size_t start_number) {
    bool shown = false;
    EXPECT_TRUE(portal_->run_until([&] {
      size_t seen = 0;
      for (const auto& line : portal_->lines()) {
        if (line.value("event", "") == "remote-desktop-dialog" && ++seen == start_number) {
          shown = line["shown"];
          return true;
        }
      }
      return false;
    })) << "no start number " << start_number;
    return shown;
  }

  std::unique_ptr<StandInPortal> portal_;
  TokenVault vault_;
};

TEST_F(PortalPasteTest, TheFirstStartAsksForTheKeyboardAndClipboardAndLaterStartsUseTheRestoreToken) {
  start_portal({});
  std::vector<std::string> order;
  {
    auto program = start_program();
    ASSERT_TRUE(program->open());
    ASSERT_TRUE(program->open()) << "an open session is kept";
    ASSERT_TRUE(portal_->wait_for([](const json& line) { return line.value("call", "") == "RemoteDesktop.Start"; }));
    for (const auto& call : portal_->calls()) order.push_back(call["call"]);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Registry.Register", "RemoteDesktop.CreateSession",
                                             "RemoteDesktop.SelectDevices", "Clipboard.RequestClipboard",
                                             "RemoteDesktop.Start"}));
  const json devices = portal_->calls("RemoteDesktop.SelectDevices")[0]["args"][1];
  EXPECT_EQ(devices["types"], 1);
  EXPECT_EQ(devices["persist_mode"], 2);
  EXPECT_FALSE(devices.contains("restore_token"));
  EXPECT_TRUE(dialog_shown(1));
  EXPECT_EQ(vault_.token, "restore-1");

  auto restarted = start_program();
  ASSERT_TRUE(restarted->open());
  ASSERT_TRUE(portal_->run_until([&] { return portal_->calls("RemoteDesktop.Start").size() == 2; }));
  EXPECT_EQ(portal_->calls("RemoteDesktop.SelectDevices")[1]["args"][1]["restore_token"], "restore-1");
  EXPECT_FALSE(dialog_shown(2)) << "the remembered permission spares the user the dialog";
  EXPECT_EQ(vault_.token, "restore-2") << "each start hands out the token for the next";
}

TEST_F(PortalPasteTest, TheSessionOffersTheTextReadsTheClipboardAndTypesThePasteKeystroke) {
  start_portal({});
  auto program = start_program();
  auto clipboard = portal_clipboard(program);
  auto keys = portal_key_injector(program);

  portal_->send("copy the user's own text");
  ASSERT_TRUE(portal_->wait_for([](const json& line) { return line.value("command", "") == "copy"; }));
  auto saved = clipboard->text();
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved.value(), "the user's own text");

  ASSERT_TRUE(clipboard->set_text("dictated — ünïcode"));
  ASSERT_TRUE(portal_->wait_for([](const json& line) { return line.value("event", "") == "clipboard" && line["by_session"]; }));
  auto read_back = clipboard->text();
  ASSERT_TRUE(read_back) << read_back.error();
  EXPECT_EQ(read_back.value(), "dictated — ünïcode");

  ASSERT_TRUE(type_paste_chord(*keys, PasteKeys::kCtrlShiftV, [](std::chrono::milliseconds) {}));
  ASSERT_TRUE(portal_->run_until([&] { return portal_->calls("RemoteDesktop.NotifyKeyboardKeysym").size() == 6; }));
  std::vector<std::pair<int, int>> typed;
  for (const auto& call : portal_->calls("RemoteDesktop.NotifyKeyboardKeysym")) {
    typed.emplace_back(call["args"][2], call["args"][3]);
  }
  EXPECT_EQ(typed, (std::vector<std::pair<int, int>>{
                       {0xffe3, 1}, {0xffe1, 1}, {0x76, 1}, {0x76, 0}, {0xffe1, 0}, {0xffe3, 0}}));
}

TEST_F(PortalPasteTest, ADeclinedDialogIsNotShownAgainUntilTheUserChangesASetting) {
  start_portal({"--refuse", "remote-desktop"});
  auto program = start_program();
  EXPECT_FALSE(program->open());
  EXPECT_FALSE(portal_clipboard(program)->set_text("dictated"));
  EXPECT_FALSE(type_paste_chord(*portal_key_injector(program), PasteKeys::kCtrlV, [](std::chrono::milliseconds) {}));
  portal_->send("grant remote-desktop");
  ASSERT_TRUE(portal_->wait_for([](const json& line) { return line.value("command", "") == "grant"; }));
  EXPECT_EQ(portal_->calls("RemoteDesktop.Start").size(), 1U) << "asked once";
  EXPECT_TRUE(portal_->calls("RemoteDesktop.NotifyKeyboardKeysym").empty());

  program->ask_again();
  ASSERT_TRUE(program->open());
  EXPECT_TRUE(portal_->run_until([&] { return portal_->calls("RemoteDesktop.Start").size() == 2; }));
}

TEST_F(PortalPasteTest, AStaleRestoreTokenBringsTheDialogBackAndIsForgottenWhenItFails) {
  start_portal({});
  ASSERT_TRUE(start_program()->open());
  ASSERT_EQ(vault_.token, "restore-1");
  portal_->send("expire-tokens");
  portal_->send("refuse remote-desktop");
  ASSERT_TRUE(portal_->wait_for([](const json& line) { return line.value("command", "") == "refuse"; }));

  EXPECT_FALSE(start_program()->open());
  EXPECT_TRUE(dialog_shown(2));
  EXPECT_EQ(vault_.token, "") << "a token the desktop no longer takes is not offered again";
}

}  // namespace
}  // namespace murmelo::platform
