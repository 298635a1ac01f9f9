// The agent bridge: the MCP script started under node at start-up, one event line per dictation written to its
// standard input (send_to_mcp), and the entry an MCP client needs to start the script itself (setup_ide_config).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/agent_bridge_text.h"
#include "core/command_table.h"
#include "core/resource_search.h"
#include "platform/child_process.h"

namespace murmelo::services {

using ChildStarter = std::function<Result<std::unique_ptr<platform::ChildProcess>>(
    const std::string& program, const std::vector<std::string>& arguments)>;

class AgentBridge {
 public:
  // Finds the script and starts `node` with it, logging the outcome; the bridge stays closed when either fails.
  void start(const ResourceRoots& roots, const ChildStarter& start_child);
  // Writes the event line, whole, while no other line is being written. Succeeds without writing when the
  // bridge never started; fails with "Ошибка записи в MCP stdin: " when the child is gone.
  Status send(const TranscriptionEvent& event);

 private:
  std::mutex mutex_;
  std::unique_ptr<platform::ChildProcess> child_;
};

void add_agent_bridge_commands(CommandTable& table, std::shared_ptr<AgentBridge> bridge,
                               std::function<std::optional<std::filesystem::path>()> resource_folder);

}  // namespace murmelo::services
