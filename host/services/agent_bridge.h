// The agent bridge: the MCP script run under node, one event line per dictation written to its standard input
// (send_to_mcp), and the entry an MCP client needs to start the script itself (setup_ide_config). Node costs
// tens of megabytes while it waits, so it is started by the first dictation rather than at start-up, and ended
// (its input closed, which ends the script cleanly) when no dictation has come for a while; the next dictation
// starts it again. The journal the script writes, and so what an agent sees, does not depend on when it runs.
#pragma once

#include <chrono>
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
// Runs the task once the bridge may have been idle long enough. Every dictation arms one; the bridge itself
// tells a countdown that a later dictation made stale, so a countdown need not be cancellable.
using IdleCountdown = std::function<void(std::function<void()> task)>;

class AgentBridge {
 public:
  AgentBridge(ResourceRoots roots, ChildStarter start_child, IdleCountdown idle_countdown);

  // Starts node with the script when it does not run (logging the outcome), then writes the event line, whole,
  // while no other line is being written, and restarts the idle countdown. Succeeds without writing when the
  // script or node cannot be started; fails with "Ошибка записи в MCP stdin: " when the child is gone, which
  // the next dictation then replaces.
  Status send(const TranscriptionEvent& event);

 private:
  bool start_child();
  void end_when_still_idle(unsigned long long sent_count);

  const ResourceRoots roots_;
  const ChildStarter start_child_;
  std::mutex mutex_;
  std::unique_ptr<platform::ChildProcess> child_;
  unsigned long long sent_count_ = 0;
  // Last, so that it goes first: a countdown's task may still be running and needs the members above.
  const IdleCountdown idle_countdown_;
};

// How long node may wait for a dictation before it is ended.
inline constexpr std::chrono::minutes kAgentBridgeIdleEnd{5};

void add_agent_bridge_commands(CommandTable& table, std::shared_ptr<AgentBridge> bridge,
                               std::function<std::optional<std::filesystem::path>()> resource_folder);

}  // namespace murmelo::services
