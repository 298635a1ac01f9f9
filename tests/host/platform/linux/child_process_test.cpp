#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "shared/temp_dir.h"

namespace murmelo::platform {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

std::string read_when_ready(const std::filesystem::path& file, size_t size) {
  for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    if (content.str().size() >= size) return content.str();
    std::this_thread::sleep_for(10ms);
  }
  return {};
}

TEST(ChildProcess, AChattyChildKeepsReadingItsInput) {
  TempDir dir;
  // The child first writes far more than a pipe holds; unless the output is drained it never reaches `cat`.
  auto child = start_child_process(
      "sh", {"-c", "head -c 4000000 /dev/zero; cat > '" + (dir / "received").string() + "'"});
  ASSERT_TRUE(child) << child.error();
  {
    auto process = std::move(child).value();
    ASSERT_TRUE(process->write_all("MURMELO_EVENT:{}\n"));
  }  // closing its input ends the child's `cat`
  EXPECT_EQ(read_when_ready(dir / "received", 17), "MURMELO_EVENT:{}\n");
}

TEST(ChildProcess, AKilledChildMakesAWriteErrorInsteadOfEndingTheProgram) {
  auto child = start_child_process("cat", {});
  ASSERT_TRUE(child) << child.error();
  kill(static_cast<pid_t>(child.value()->process_id()), SIGKILL);
  Status written = done();
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       written && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(10ms))
    written = child.value()->write_all("line\n");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Broken pipe");
}

TEST(ChildProcess, AProgramMissingFromThePathIsReported) {
  auto child = start_child_process("murmelo-no-such-program", {});
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error(), "No such file or directory");
}

}  // namespace
}  // namespace murmelo::platform
