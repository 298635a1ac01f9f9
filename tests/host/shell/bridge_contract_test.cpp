// The host's side of the bridge against its one description (host/core/bridge_contract.json): the commands and
// window operations the host registers, with their arguments, are exactly the described ones. The page's calls
// and the UI tests' fake host are held to the same description on their side.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge_contract_json.h"
#include "platform/microphone.h"
#include "services/agent_bridge.h"
#include "services/app_context_command.h"
#include "services/clipboard_commands.h"
#include "services/config_commands.h"
#include "services/desktop_commands.h"
#include "services/file_commands.h"
#include "services/microphone_commands.h"
#include "services/paste.h"
#include "services/settings_commands.h"
#include "shell/capsule_commands.h"
#include "shell/capsule_visibility.h"
#include "shell/fake_capsule_window.h"
#include "shell/hotkey_service.h"
#include "shell/insert_text_command.h"
#include "shell/settings_fixture.h"
#include "shell/window_operations.h"

namespace murmelo::shell {
namespace {

using Described = std::map<std::string, nlohmann::json>;

const char* contract_type(ArgType type) {
  switch (type) {
    case ArgType::kText: return "text";
    case ArgType::kBoolean: return "boolean";
    case ArgType::kNumber: return "number";
    case ArgType::kUnsigned: return "unsigned";
  }
  return "?";
}

// A table's commands as the contract writes them: name -> {argument: type}.
Described described(const CommandTable& table) {
  Described found;
  for (const auto& [name, args] : table.declared()) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& arg : args) object[arg.name] = contract_type(arg.type);
    found[name] = object;
  }
  return found;
}

// The contract's commands or window operations: name -> {argument: type}; `here` leaves out what exists only where
// this platform's host does not offer it.
Described from_contract(const nlohmann::json& section, bool here) {
  Described found;
  for (const auto& [name, command] : section.items()) {
    if (command.contains("onlyWhere") && !here) continue;
    found[name] = command["args"];
  }
  return found;
}

class BridgeContractTest : public ::testing::Test {
 protected:
  BridgeContractTest() : contract_(nlohmann::json::parse(kBridgeContractJson)) {
    const ShellContext context = testing::fake_context(window_, slots_, journal_, settings_.source());
    // The registrations of the program's start-up, each with dependencies its handlers never get to use here.
    services::add_settings_commands(commands_, settings_.source());
    services::add_config_commands(commands_, [] { return ResourceRoots{}; }, [](const std::string&) { return done(); });
    add_capsule_commands(commands_, context);
    add_visibility_commands(commands_, window_);
    add_insert_text_command(commands_, context.emit);
    services::add_microphone_commands(commands_, context.emit);
    hotkeys_.add_commands(commands_);
    services::add_clipboard_commands(commands_, nullptr);
    services::add_paste_commands(commands_, services::PasteDeps{});
    services::add_app_context_command(commands_, nullptr, [] { return PasswordFieldAnswer::kUnknown; });
    services::add_agent_bridge_commands(commands_, nullptr, [] { return std::nullopt; });
    services::add_desktop_commands(commands_, {});
    services::add_file_commands(
        commands_, [](const std::string&, const std::string&) { return std::optional<std::filesystem::path>{}; },
        [](const std::filesystem::path&, std::string_view) { return done(); });
    add_window_operations(window_operations_, window_);
  }

  nlohmann::json contract_;
  testing::Journal journal_;
  testing::FakeCapsuleWindow window_{journal_};
  ShellSlots slots_;
  testing::SettingsFixture settings_;
  HotkeyService hotkeys_{testing::fake_context(window_, slots_, journal_, settings_.source())};
  CommandTable commands_;
  CommandTable window_operations_;
};

TEST_F(BridgeContractTest, TheHostRegistersExactlyTheDescribedCommandsWithTheirArguments) {
  EXPECT_EQ(described(commands_), from_contract(contract_["commands"], platform::host_reads_microphone()));
}

TEST_F(BridgeContractTest, TheWindowOperationsAreTheDescribedOnes) {
  EXPECT_EQ(described(window_operations_), from_contract(contract_["window"], true));
}

TEST_F(BridgeContractTest, EveryErrorCodeTheBridgeGivesIsDescribed) {
  const auto& codes = contract_["errorCodes"];
  for (std::string_view code : {kBridgeFailed, kBridgeUnknownCommand, kBridgeBadArguments, kBridgeBadRequest,
                                platform::kMicrophoneNotFoundCode, platform::kMicrophoneRefusedCode}) {
    EXPECT_TRUE(codes.contains(std::string(code))) << code;
  }
}

}  // namespace
}  // namespace murmelo::shell
