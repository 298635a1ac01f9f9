// What the host writes to the agent-bridge script and what it hands an MCP client to start that script itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace murmelo {

inline constexpr std::string_view kEventLinePrefix = "MURMELO_EVENT:";

struct TranscriptionEvent {
  std::string ai_mode;
  std::string app_context;
  uint64_t duration_ms = 0;
  std::string language;
  std::string raw_text;
  std::string text;
};

// "MURMELO_EVENT:" + compact JSON with members sorted by name, UTF-8 unescaped, then one LF. Invalid UTF-8 in a
// text is replaced by U+FFFD rather than failing the whole line.
std::string format_event_line(const TranscriptionEvent& event);

// The pretty-printed {"mcpServers":{"murmelo":{...}}} entry for the script under `resource_dir`.
std::string ide_config_entry(const std::filesystem::path& resource_dir);

// Why the script was not found: every checked path, then how to build it.
std::string mcp_script_not_found_reason(const std::vector<std::filesystem::path>& candidates);

}  // namespace murmelo
