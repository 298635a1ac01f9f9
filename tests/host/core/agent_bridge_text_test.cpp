#include "core/agent_bridge_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace murmelo {
namespace {

TEST(EventLine, CompactSortedUnescapedUtf8WithOneLineFeed) {
  const TranscriptionEvent event{"clean", "code", 1520, "ru", "привет \"мир\"", "Привет,\n«мир»"};
  EXPECT_EQ(format_event_line(event),
            "MURMELO_EVENT:{\"data\":{\"aiMode\":\"clean\",\"appContext\":\"code\",\"durationMs\":1520,"
            "\"language\":\"ru\",\"rawText\":\"привет \\\"мир\\\"\",\"text\":\"Привет,\\n«мир»\"},"
            "\"type\":\"transcription\"}\n");
}

TEST(EventLine, EmptyTextsAndZeroDurationAreStillWritten) {
  EXPECT_EQ(format_event_line({}),
            "MURMELO_EVENT:{\"data\":{\"aiMode\":\"\",\"appContext\":\"\",\"durationMs\":0,\"language\":\"\","
            "\"rawText\":\"\",\"text\":\"\"},\"type\":\"transcription\"}\n");
}

TEST(EventLine, InvalidUtf8IsReplacedNotThrown) {
  TranscriptionEvent event;
  event.text = "ok \xC3\x28 end";
  std::string line;
  ASSERT_NO_THROW(line = format_event_line(event));
  EXPECT_NE(line.find("ok \xEF\xBF\xBD( end"), std::string::npos);
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

TEST(IdeConfigEntry, ForwardSlashesAndSortedMembers) {
  const std::string entry = ide_config_entry(std::filesystem::path("C:\\Program Files\\Murmelo"));
  EXPECT_EQ(entry,
            "{\n"
            "  \"mcpServers\": {\n"
            "    \"murmelo\": {\n"
            "      \"args\": [\n"
            "        \"C:/Program Files/Murmelo/mcp/dist/index.js\"\n"
            "      ],\n"
            "      \"command\": \"node\",\n"
            "      \"description\": \"Murmelo — голосовая диктовка для AI-агентов\"\n"
            "    }\n"
            "  }\n"
            "}");
}

TEST(McpScriptNotFound, ListsPathsThenTheBuildHint) {
  EXPECT_EQ(mcp_script_not_found_reason({"/a/resources/mcp/dist/index.js", "/r/mcp/dist/index.js"}),
            "MCP-скрипт не найден. Проверенные пути:\n"
            "  • /a/resources/mcp/dist/index.js\n"
            "  • /r/mcp/dist/index.js\n"
            "Запустите 'npm run build' в папке mcp/");
}

}  // namespace
}  // namespace murmelo
