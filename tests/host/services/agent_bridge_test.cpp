#include "services/agent_bridge.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace murmelo::services {
namespace {

using testing::TempDir;
using testing::write_file;

class RecordingChild : public platform::ChildProcess {
 public:
  explicit RecordingChild(std::string& received) : received_(received) {}
  unsigned long process_id() const override { return 4321; }
  Status write_all(std::string_view bytes) override {
    if (exited) return fail("Broken pipe");
    received_.append(bytes);
    return done();
  }
  bool exited = false;

 private:
  std::string& received_;
};

class AgentBridgeTest : public ::testing::Test {
 protected:
  void start_with(const ChildStarter& starter) {
    ::testing::internal::CaptureStderr();
    bridge_->start({dir_ / "bin", dir_ / "share"}, starter);
    log_ = ::testing::internal::GetCapturedStderr();
    add_agent_bridge_commands(table_, bridge_, [this] { return std::optional(dir_ / "share"); });
  }
  ChildStarter recording_starter() {
    return [this](const std::string& program, const std::vector<std::string>& arguments)
               -> Result<std::unique_ptr<platform::ChildProcess>> {
      started_ = program;
      for (const auto& argument : arguments) started_ += " " + argument;
      auto child = std::make_unique<RecordingChild>(received_);
      child_ = child.get();
      return std::unique_ptr<platform::ChildProcess>(std::move(child));
    };
  }
  static nlohmann::json dictation(std::string text) {
    return {{"text", std::move(text)}, {"rawText", "сырой \"текст\""}, {"aiMode", "clean"},
            {"language", "ru"},        {"durationMs", 0},              {"appContext", "code"}};
  }

  TempDir dir_;
  std::shared_ptr<AgentBridge> bridge_ = std::make_shared<AgentBridge>();
  CommandTable table_;
  std::string log_, started_, received_;
  RecordingChild* child_ = nullptr;
};

TEST_F(AgentBridgeTest, StartsNodeWithTheFirstScriptFoundAndWritesOneLinePerDictation) {
  write_file(dir_ / "share" / "mcp" / "dist" / "index.js", "");
  start_with(recording_starter());
  const auto script = (dir_ / "share" / "mcp" / "dist" / "index.js").string();
  EXPECT_EQ(started_, "node " + script);
  EXPECT_EQ(log_, "MCP-скрипт найден: " + script + "\nMCP-сервер запущен (pid: 4321)\n");

  ASSERT_TRUE(table_.invoke("send_to_mcp", dictation("первая\nвторая")));
  EXPECT_EQ(received_,
            "MURMELO_EVENT:{\"data\":{\"aiMode\":\"clean\",\"appContext\":\"code\",\"durationMs\":0,"
            "\"language\":\"ru\",\"rawText\":\"сырой \\\"текст\\\"\",\"text\":\"первая\\nвторая\"},"
            "\"type\":\"transcription\"}\n");

  child_->exited = true;
  auto refused = table_.invoke("send_to_mcp", dictation("x"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Ошибка записи в MCP stdin: Broken pipe");
}

TEST_F(AgentBridgeTest, WithoutAScriptItNamesEveryPathAndDictationsStillSucceed) {
  start_with(recording_starter());
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(log_.rfind("MCP-сервер не запущен: MCP-скрипт не найден. Проверенные пути:\n", 0), 0u) << log_;
  EXPECT_NE(log_.find("  • " + (dir_ / "share" / "mcp" / "dist" / "index.js").string()), std::string::npos);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(table_.invoke("send_to_mcp", dictation("x")).value(), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "MCP-сервер не запущен, транскрипция не отправлена\n");
}

TEST_F(AgentBridgeTest, ANodeThatCannotStartIsLoggedWithTheSystemsReason) {
  write_file(dir_ / "bin" / "resources" / "mcp" / "dist" / "index.js", "");
  start_with([](const std::string&, const std::vector<std::string>&)
                 -> Result<std::unique_ptr<platform::ChildProcess>> { return fail("No such file or directory"); });
  EXPECT_NE(log_.find("MCP-сервер не запущен: Не удалось запустить node: No such file or directory. "
                      "Убедитесь что Node.js установлен.\n"),
            std::string::npos);
  EXPECT_TRUE(table_.invoke("send_to_mcp", dictation("x")));
}

TEST_F(AgentBridgeTest, IdeConfigPointsAtTheScriptInTheResourceFolder) {
  start_with(recording_starter());
  auto answer = table_.invoke("setup_ide_config", nlohmann::json::object());
  ASSERT_TRUE(answer);
  auto entry = nlohmann::json::parse(answer.value().get<std::string>());
  EXPECT_EQ(entry["mcpServers"]["murmelo"]["command"], "node");
  EXPECT_EQ(entry["mcpServers"]["murmelo"]["args"][0],
            (dir_ / "share" / "mcp" / "dist" / "index.js").generic_string());
}

}  // namespace
}  // namespace murmelo::services
