#include "services/agent_bridge.h"

#include <gtest/gtest.h>

#include "shared/temp_dir.h"

namespace murmelo::services {
namespace {

using testing::TempDir;
using testing::write_file;

class RecordingChild : public platform::ChildProcess {
 public:
  RecordingChild(std::string& received, int& ended) : received_(received), ended_(ended) {}
  // The real child sees its input closed and ends.
  ~RecordingChild() override { ++ended_; }
  unsigned long process_id() const override { return 4321; }
  Status write_all(std::string_view bytes) override {
    if (exited) return fail("Broken pipe");
    received_.append(bytes);
    return done();
  }
  bool exited = false;

 private:
  std::string& received_;
  int& ended_;
};

class AgentBridgeTest : public ::testing::Test {
 protected:
  void start_with(const ChildStarter& starter) {
    bridge_ = std::make_shared<AgentBridge>(ResourceRoots{dir_ / "bin", dir_ / "share"}, starter,
                                            [this](std::function<void()> task) { countdown_ = std::move(task); });
    add_agent_bridge_commands(table_, bridge_, [this] { return std::optional(dir_ / "share"); });
  }
  // Sends one dictation and answers what the bridge logged meanwhile.
  std::string send(const std::string& text, CommandResult* result = nullptr) {
    ::testing::internal::CaptureStderr();
    auto sent = table_.invoke("send_to_mcp", dictation(text));
    if (result) *result = sent;
    return ::testing::internal::GetCapturedStderr();
  }
  void run_countdown() {
    ASSERT_TRUE(countdown_);
    auto task = std::move(countdown_);
    countdown_ = nullptr;
    ::testing::internal::CaptureStderr();
    task();
    log_ = ::testing::internal::GetCapturedStderr();
  }
  ChildStarter recording_starter() {
    return [this](const std::string& program, const std::vector<std::string>& arguments)
               -> Result<std::unique_ptr<platform::ChildProcess>> {
      ++starts_;
      started_ = program;
      for (const auto& argument : arguments) started_ += " " + argument;
      auto child = std::make_unique<RecordingChild>(received_, ended_);
      child_ = child.get();
      return std::unique_ptr<platform::ChildProcess>(std::move(child));
    };
  }
  static nlohmann::json dictation(std::string text) {
    return {{"text", std::move(text)}, {"rawText", "сырой \"текст\""}, {"aiMode", "clean"},
            {"language", "ru"},        {"durationMs", 0},              {"appContext", "code"}};
  }

  TempDir dir_;
  std::shared_ptr<AgentBridge> bridge_;
  CommandTable table_;
  std::function<void()> countdown_;
  std::string log_, started_, received_;
  RecordingChild* child_ = nullptr;
  int starts_ = 0, ended_ = 0;
};

TEST_F(AgentBridgeTest, StartsNodeWithTheFirstDictationAndWritesOneLinePerDictation) {
  write_file(dir_ / "share" / "mcp" / "dist" / "index.js", "");
  start_with(recording_starter());
  EXPECT_EQ(starts_, 0);  // nothing runs before a dictation

  const auto script = (dir_ / "share" / "mcp" / "dist" / "index.js").string();
  CommandResult sent = fail("not sent");
  EXPECT_EQ(send("первая\nвторая", &sent), "MCP-скрипт найден: " + script + "\nMCP-сервер запущен (pid: 4321)\n");
  ASSERT_TRUE(sent);
  EXPECT_EQ(started_, "node " + script);
  EXPECT_EQ(received_,
            "MURMELO_EVENT:{\"data\":{\"aiMode\":\"clean\",\"appContext\":\"code\",\"durationMs\":0,"
            "\"language\":\"ru\",\"rawText\":\"сырой \\\"текст\\\"\",\"text\":\"первая\\nвторая\"},"
            "\"type\":\"transcription\"}\n");
  EXPECT_EQ(send("x"), "");  // the running child takes the next one
  EXPECT_EQ(starts_, 1);

  child_->exited = true;
  send("x", &sent);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), "Ошибка записи в MCP stdin: Broken pipe");
  received_.clear();
  EXPECT_EQ(send("снова", &sent), "MCP-скрипт найден: " + script + "\nMCP-сервер запущен (pid: 4321)\n");
  EXPECT_TRUE(sent);  // a child that died is replaced by the next dictation
  EXPECT_EQ(starts_, 2);
  EXPECT_NE(received_.find("снова"), std::string::npos);
}

TEST_F(AgentBridgeTest, AnIdleChildIsEndedAndTheNextDictationStartsItAgain) {
  write_file(dir_ / "share" / "mcp" / "dist" / "index.js", "");
  start_with(recording_starter());
  EXPECT_FALSE(countdown_);  // no child, nothing to count down
  send("one");
  auto stale = countdown_;
  send("two");  // a dictation restarts the countdown: the earlier one, should it still run, ends nothing
  ::testing::internal::CaptureStderr();
  stale();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ended_, 0);

  run_countdown();
  EXPECT_EQ(ended_, 1);
  EXPECT_EQ(log_, "MCP-сервер остановлен (pid: 4321): нет диктовок 5 мин\n");

  received_.clear();
  send("three");
  EXPECT_EQ(starts_, 2);
  EXPECT_NE(received_.find("\"text\":\"three\""), std::string::npos);
  run_countdown();
  EXPECT_EQ(ended_, 2);
}

TEST_F(AgentBridgeTest, WithoutAScriptItNamesEveryPathAndDictationsStillSucceed) {
  start_with(recording_starter());
  CommandResult sent = fail("not sent");
  log_ = send("x", &sent);
  EXPECT_EQ(sent.value(), nullptr);
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(log_.rfind("MCP-сервер не запущен: MCP-скрипт не найден. Проверенные пути:\n", 0), 0u) << log_;
  EXPECT_NE(log_.find("  • " + (dir_ / "share" / "mcp" / "dist" / "index.js").string()), std::string::npos);
  EXPECT_TRUE(log_.ends_with("MCP-сервер не запущен, транскрипция не отправлена\n")) << log_;
  EXPECT_FALSE(countdown_);

  // A script that appears later (the program updated under it) is found by the next dictation.
  write_file(dir_ / "share" / "mcp" / "dist" / "index.js", "");
  send("y");
  EXPECT_EQ(starts_, 1);
}

TEST_F(AgentBridgeTest, ANodeThatCannotStartIsLoggedWithTheSystemsReason) {
  write_file(dir_ / "bin" / "resources" / "mcp" / "dist" / "index.js", "");
  start_with([](const std::string&, const std::vector<std::string>&)
                 -> Result<std::unique_ptr<platform::ChildProcess>> { return fail("No such file or directory"); });
  CommandResult sent = fail("not sent");
  log_ = send("x", &sent);
  EXPECT_NE(log_.find("MCP-сервер не запущен: Не удалось запустить node: No such file or directory. "
                      "Убедитесь что Node.js установлен.\n"),
            std::string::npos);
  EXPECT_TRUE(sent);
}

TEST_F(AgentBridgeTest, IdeConfigPointsAtTheScriptInTheResourceFolderWithoutAChild) {
  start_with(recording_starter());
  auto answer = table_.invoke("setup_ide_config", nlohmann::json::object());
  ASSERT_TRUE(answer);
  auto entry = nlohmann::json::parse(answer.value().get<std::string>());
  EXPECT_EQ(entry["mcpServers"]["murmelo"]["command"], "node");
  EXPECT_EQ(entry["mcpServers"]["murmelo"]["args"][0],
            (dir_ / "share" / "mcp" / "dist" / "index.js").generic_string());
  EXPECT_EQ(starts_, 0);
}

}  // namespace
}  // namespace murmelo::services
