#include "services/agent_bridge.h"

#include "base/log.h"

namespace murmelo::services {

AgentBridge::AgentBridge(ResourceRoots roots, ChildStarter start_child, IdleCountdown idle_countdown)
    : roots_(std::move(roots)), start_child_(std::move(start_child)), idle_countdown_(std::move(idle_countdown)) {}

bool AgentBridge::start_child() {
  auto candidates = mcp_script_candidates(roots_);
  auto script = first_existing(candidates);
  if (!script) {
    log_line("MCP-сервер", "не запущен: " + mcp_script_not_found_reason(candidates));
    return false;
  }
  log_line("MCP-скрипт", "найден: " + script->string());
  auto child = start_child_("node", {script->string()});
  if (!child) {
    log_line("MCP-сервер",
             "не запущен: Не удалось запустить node: " + child.error() + ". Убедитесь что Node.js установлен.");
    return false;
  }
  log_line("MCP-сервер", "запущен (pid: " + std::to_string(child.value()->process_id()) + ")");
  child_ = std::move(child).value();
  return true;
}

Status AgentBridge::send(const TranscriptionEvent& event) {
  const std::string line = format_event_line(event);
  std::lock_guard lock(mutex_);
  if (!child_ && !start_child()) {
    log_line("MCP-сервер", "не запущен, транскрипция не отправлена");
    return done();
  }
  const unsigned long long count = ++sent_count_;
  if (auto written = child_->write_all(line); !written) {
    child_.reset();
    return fail("Ошибка записи в MCP stdin: " + written.error());
  }
  idle_countdown_([this, count] { end_when_still_idle(count); });
  return done();
}

void AgentBridge::end_when_still_idle(unsigned long long sent_count) {
  std::lock_guard lock(mutex_);
  if (!child_ || sent_count != sent_count_) return;
  log_line("MCP-сервер", "остановлен (pid: " + std::to_string(child_->process_id()) + "): нет диктовок " +
                             std::to_string(kAgentBridgeIdleEnd.count()) + " мин");
  child_.reset();
}

void add_agent_bridge_commands(CommandTable& table, std::shared_ptr<AgentBridge> bridge,
                               std::function<std::optional<std::filesystem::path>()> resource_folder) {
  table.add("send_to_mcp",
            {{"text", ArgType::kText},
             {"rawText", ArgType::kText},
             {"aiMode", ArgType::kText},
             {"language", ArgType::kText},
             {"durationMs", ArgType::kUnsigned},
             {"appContext", ArgType::kText}},
            [bridge](const CommandArgs& args) -> CommandResult {
              TranscriptionEvent event{args.text("aiMode"), args.text("appContext"),
                                       args.unsigned_integer("durationMs"), args.text("language"),
                                       args.text("rawText"), args.text("text")};
              if (auto sent = bridge->send(event); !sent) return fail(sent.error());
              return nlohmann::json(nullptr);
            });
  table.add("setup_ide_config", {}, [resource_folder](const CommandArgs&) -> CommandResult {
    auto folder = resource_folder();
    if (!folder) return fail("the resource folder of the program cannot be determined");
    return nlohmann::json(ide_config_entry(*folder));
  });
}

}  // namespace murmelo::services
