/*
 * A transcription event and the location of the agent script become text that other programs read.
 * The JSON is built from nlohmann objects, which sort their members by name, and written with the
 * replacing error handler, so invalid UTF-8 does not make the call throw. No state is kept between
 * calls.
 */
#include "core/agent_bridge_text.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/resource_search.h"

namespace murmelo {

std::string format_event_line(const TranscriptionEvent& event) {
  const nlohmann::json payload = {
      {"data",
       {{"aiMode", event.ai_mode},
        {"appContext", event.app_context},
        {"durationMs", event.duration_ms},
        {"language", event.language},
        {"rawText", event.raw_text},
        {"text", event.text}}},
      {"type", "transcription"}};
  // Indent -1 keeps the JSON on one line, and a line feed inside a text is escaped, so the one
  // added here marks the end of the event.
  return std::string(kEventLinePrefix) + payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string ide_config_entry(const std::filesystem::path& resource_dir) {
  std::string script = (resource_dir / "mcp" / "dist" / "index.js").string();
  // JSON would double each backslash; C:\app\mcp becomes C:/app/mcp, which Windows accepts as
  // well.
  std::replace(script.begin(), script.end(), '\\', '/');
  const nlohmann::json entry = {
      {"mcpServers",
       {{"murmelo",
         {{"args", nlohmann::json::array({script})},
          {"command", "node"},
          {"description", "Murmelo — голосовая диктовка для AI-агентов"}}}}}};
  return entry.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string mcp_script_not_found_reason(const std::vector<std::filesystem::path>& candidates) {
  return list_checked_paths("MCP-скрипт не найден. Проверенные пути:", candidates) +
         "\nЗапустите 'npm run build' в папке mcp/";
}

}  // namespace murmelo
