// Copied into an installed Murmelo's folder by the installer test: reports, as one JSON line, what the program's
// own resource search finds from there (the base dictionary, the agent-bridge script), what setup_ide_config
// answers, and the version resource and icons of the murmelo.exe beside it.
#include <windows.h>  // first: shellapi.h needs its types
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/command_table.h"
#include "core/resource_search.h"
#include "platform/app_paths.h"
#include "platform/resource_folder.h"
#include "services/agent_bridge.h"

namespace {

std::string file_version(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  std::vector<char> data(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, data.data()) ||
      !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr)
    return "";
  return std::to_string(HIWORD(fixed->dwProductVersionMS)) + "." + std::to_string(LOWORD(fixed->dwProductVersionMS)) +
         "." + std::to_string(HIWORD(fixed->dwProductVersionLS)) + "." + std::to_string(LOWORD(fixed->dwProductVersionLS));
}

}  // namespace

int main() {
  using namespace murmelo;
  const ResourceRoots roots{platform::executable_folder(), platform::resource_folder()};
  const auto dictionary = first_existing(dictionary_candidates(roots));
  const auto script = first_existing(mcp_script_candidates(roots));
  CommandTable commands;
  // setup_ide_config needs no running bridge: nothing here starts node or arms its idle end.
  auto bridge = std::make_shared<services::AgentBridge>(roots, services::ChildStarter{}, services::IdleCountdown{});
  services::add_agent_bridge_commands(commands, bridge, platform::resource_folder);
  const auto ide_config = commands.invoke("setup_ide_config", nlohmann::json::object());
  const std::wstring program = (*platform::executable_folder() / "murmelo.exe").wstring();
  const nlohmann::json report{
      {"version", file_version(program)},
      {"icons", ExtractIconExW(program.c_str(), -1, nullptr, nullptr, 0)},
      {"dictionary", dictionary ? dictionary->string() : ""},
      {"script", script ? script->string() : ""},
      {"ide_config", ide_config ? ide_config.value() : nlohmann::json(ide_config.error())},
  };
  std::printf("%s\n", report.dump().c_str());
  return 0;
}
