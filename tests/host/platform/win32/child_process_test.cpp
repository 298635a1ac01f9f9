// The agent bridge's child under Windows: a fake node.exe first on PATH receives the event line on its standard
// input, and a child that was killed makes the next write fail instead of ending the program.
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <windows.h>  // first: tlhelp32.h needs its types
#include <tlhelp32.h>

#include "services/agent_bridge.h"
#include "shared/temp_dir.h"
#include "win32_test_support.h"

namespace murmelo::services {
namespace {

using testing::TempDir;
using testing::read_file;
using testing::wait_until;
using testing::write_file;

// node.exe in a folder of the test, first on PATH for the test's duration.
class FakeNodeOnPath {
 public:
  explicit FakeNodeOnPath(const std::filesystem::path& bin) {
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(testing::helper_program("fake_node"), bin / "node.exe");
    wchar_t old_path[32767];
    const DWORD length = GetEnvironmentVariableW(L"PATH", old_path, 32767);
    saved_ = std::wstring(old_path, length);
    SetEnvironmentVariableW(L"PATH", (bin.wstring() + L";" + saved_).c_str());
  }
  ~FakeNodeOnPath() { SetEnvironmentVariableW(L"PATH", saved_.c_str()); }

 private:
  std::wstring saved_;
};

void kill_processes_named(const wchar_t* name) {
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
    if (_wcsicmp(entry.szExeFile, name) != 0) continue;
    UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
    TerminateProcess(process.get(), 9);
    WaitForSingleObject(process.get(), 10000);
  }
}

TEST(Win32AgentBridge, TheChildReceivesTheEventLineAndADeadChildIsAWriteErrorThenReplaced) {
  TempDir dir;
  FakeNodeOnPath node(dir / "bin");
  const auto script = dir / "app" / "resources" / "mcp" / "dist" / "index.js";
  write_file(script, "// the agent-bridge script\n");

  AgentBridge bridge({std::nullopt, dir / "app" / "resources"}, platform::start_child_process,
                     [](std::function<void()>) {});
  const TranscriptionEvent event{"clean", "code", 1500, "ru", "сырой текст", "Готовый текст"};
  ASSERT_TRUE(bridge.send(event));
  const auto received = std::filesystem::path(script.string() + ".received");
  const std::string expected = format_event_line(event);
  ASSERT_TRUE(wait_until([&] { return read_file(received) == expected; })) << read_file(received);
  EXPECT_TRUE(expected.starts_with("MURMELO_EVENT:{"));

  kill_processes_named(L"node.exe");
  // Wine gives a child started without a console window a console host of its own, which holds the pipe's
  // reading end until it notices the child is gone: the pipe breaks a moment after the kill.
  Status after_kill = done();
  ASSERT_TRUE(wait_until([&] {
    after_kill = bridge.send(event);
    return !after_kill;
  }));
  EXPECT_TRUE(after_kill.error().starts_with("Ошибка записи в MCP stdin: ")) << after_kill.error();
  EXPECT_TRUE(bridge.send(event)) << "the next dictation starts node again";
}

TEST(Win32ChildProcess, ArgumentsWithSpacesArriveWholeAndAMissingProgramIsAnError) {
  TempDir dir;
  FakeNodeOnPath node(dir / "bin");
  const auto script = dir / "a folder with spaces & 100%" / "index.js";
  std::filesystem::create_directories(script.parent_path());
  auto child = platform::start_child_process("node", {script.string()});
  ASSERT_TRUE(child) << child.error();
  EXPECT_NE(child.value()->process_id(), 0u);
  ASSERT_TRUE(child.value()->write_all("line\n"));
  EXPECT_TRUE(wait_until([&] { return read_file(script.string() + ".received") == "line\n"; }));

  auto missing = platform::start_child_process("murmelo-no-such-program", {});
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().empty());
}

// A bare program name is looked up in PATH's folders only: a node.exe planted in the current folder (which
// CreateProcessW's own search tries first) is never started.
TEST(Win32ChildProcess, APlantedNodeInTheCurrentFolderIsNeverStarted) {
  TempDir dir;
  std::filesystem::copy_file(testing::helper_program("fake_node"), dir / "node.exe");
  const auto script = dir / "index.js";
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  auto child = platform::start_child_process("node", {script.string()});
  std::filesystem::current_path(saved);
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error(), "node.exe was not found in any folder of PATH");

  FakeNodeOnPath node(dir / "bin");
  auto found = platform::start_child_process("node", {script.string()});
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(found.value()->write_all("from PATH\n"));
  EXPECT_TRUE(wait_until([&] { return read_file(script.string() + ".received") == "from PATH\n"; }));
}

}  // namespace
}  // namespace murmelo::services
