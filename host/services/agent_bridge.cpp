#include "services/agent_bridge.h"

#include "core/log.h"

namespace murmelo::services {

void AgentBridge::start(const ResourceRoots& roots, const ChildStarter& start_child) {
  auto candidates = mcp_script_candidates(roots);
  auto script = first_existing(candidates);
  if (!script) {
    log_line("MCP-сервер", "не запущен: " + mcp_script_not_found_reason(candidates));
    return;
  }
  log_line("MCP-скрипт", "найден: " + script->string());
  auto child = start_child("node", {script->string()});
  if (!child) {
    log_line("MCP-сервер",
             "не запущен: Не удалось запустить node: " + child.error() + ". Убедитесь что Node.js установлен.");
    return;
  }
  log_line("MCP-сервер", "запущен (pid: " + std::to_string(child.value()->process_id()) + ")");
  std::lock_guard lock(mutex_);
  child_ = std::move(child).value();
}

Status AgentBridge::send(const TranscriptionEvent& event) {
  const std::string line = format_event_line(event);
  std::lock_guard lock(mutex_);
  if (!child_) {
    log_line("MCP-сервер", "не запущен, транскрипция не отправлена");
    return done();
  }
  if (auto written = child_->write_all(line); !written)
    return fail("Ошибка записи в MCP stdin: " + written.error());
  return done();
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
