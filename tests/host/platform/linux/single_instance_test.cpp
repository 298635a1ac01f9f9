/*
 * Runs the single-instance claim and the hand-over against lock and socket files in a temporary
 * runtime folder. Where a launch should reach a running instance, it runs on a thread of its own
 * while the test thread turns the default main context, because the running instance answers from
 * that loop. An atomic number brings the launch's outcome back and ends the loop. The last test
 * plays the running instance by hand, with a held lock and a socket that nobody accepts on.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <optional>
#include <thread>

#include "base/posix/unique_fd.h"
#include "shared/temp_dir.h"

namespace murmelo::platform {
namespace {

constexpr char kAppId[] = "com.tolvar.voice.test";

class SingleInstanceTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so the folder starts empty and no lock or
  // socket file of an earlier test is found in it.
  void SetUp() override { ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

  testing::TempDir runtime_;
};

TEST_F(SingleInstanceTest, ASecondLaunchHandsItsFolderAndArgumentsToTheFirstAndEnds) {
  auto first = claim_single_instance(kAppId, {"/first", {"murmelo"}});
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first.value().primary);
  std::optional<SecondLaunch> received;
  // The callback writes to a local of the test, so `received` is declared before the loop turns
  // and read only after it has stopped.
  first.value().primary->on_second_launch([&](SecondLaunch launch) { received = std::move(launch); });

  std::atomic<int> outcome{0};  // 1: handed over, 2: became primary, 3: failed
  // The launch waits for an answer that this thread's loop has to give; called directly here, it
  // would keep that loop from turning.
  std::thread second([&] {
    auto claim = claim_single_instance(kAppId, {"/second folder", {"murmelo", "--flag", "ü"}});
    // The error is tested first, since only a successful claim has a value to look into. Each
    // branch gives a non-zero number, as 0 means the launch is still under way.
    outcome = !claim ? 3 : claim.value().primary ? 2 : 1;
  });
  // The hand-over is served by the first instance's event loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (outcome == 0 && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  // Joined before the first assertion that can leave the test: destroying a thread that is still
  // joinable ends the whole program.
  second.join();
  EXPECT_EQ(outcome, 1);
  ASSERT_TRUE(received);
  EXPECT_EQ(received->working_directory, "/second folder");
  EXPECT_EQ(received->arguments, (std::vector<std::string>{"murmelo", "--flag", "ü"}));
}

// `murmelo --dictate` talks to the running instance only: without one it is told so and never becomes one.
TEST_F(SingleInstanceTest, AHandOverOnlyLaunchReachesTheRunningInstanceOrFindsNone) {
  auto none = hand_over_to_running_instance(kAppId, {"/", {"murmelo", "--dictate", "press"}});
  ASSERT_TRUE(none) << none.error();
  // Finding no instance is a success that holds false, kept apart from a failed hand-over.
  EXPECT_FALSE(none.value());
  {
    // Becoming primary here also shows that the hand-over before it left no claim behind. The
    // instance ends with this block.
    auto first = claim_single_instance(kAppId, {"/", {"murmelo"}});
    ASSERT_TRUE(first && first.value().primary);
  }
  auto ended = hand_over_to_running_instance(kAppId, {"/", {"murmelo", "--dictate", "press"}});
  ASSERT_TRUE(ended) << ended.error();
  EXPECT_FALSE(ended.value()) << "an instance that ended left its lock file and socket behind, nothing more";

  auto running = claim_single_instance(kAppId, {"/", {"murmelo"}});
  ASSERT_TRUE(running && running.value().primary);
  std::optional<SecondLaunch> received;
  running.value().primary->on_second_launch([&](SecondLaunch launch) { received = std::move(launch); });
  std::atomic<int> outcome{0};  // 1: handed over, 2: found none, 3: failed
  std::thread dictate([&] {
    auto handed = hand_over_to_running_instance(kAppId, {"/", {"murmelo", "--dictate", "release"}});
    outcome = !handed ? 3 : handed.value() ? 1 : 2;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (outcome == 0 && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  dictate.join();
  EXPECT_EQ(outcome, 1);
  ASSERT_TRUE(received);
  EXPECT_EQ(received->arguments, (std::vector<std::string>{"murmelo", "--dictate", "release"}));
}

TEST_F(SingleInstanceTest, OnceTheRunningInstanceEndsTheNextLaunchRunsItself) {
  {
    auto first = claim_single_instance(kAppId, {"/", {}});
    ASSERT_TRUE(first && first.value().primary);
  }
  // The socket file of the ended instance is still there; the lock is not.
  auto next = claim_single_instance(kAppId, {"/", {}});
  ASSERT_TRUE(next) << next.error();
  EXPECT_TRUE(next.value().primary);
}

// Another instance holds the lock but its event loop takes no hand-over: the launch must not become a second
// capsule, and must not wait for ever either.
TEST_F(SingleInstanceTest, AnInstanceThatDoesNotAnswerEndsTheLaunchWithinItsPatience) {
  const std::string lock_path = runtime_.path().string() + "/" + kAppId + ".lock";
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  // A flock lock belongs to the open file description, not to the process, so the claim's own
  // opening of the file conflicts with it even though both happen in this test.
  ASSERT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);

  // The case without a socket has to come first: bind creates the socket file, and closing the
  // descriptor does not remove it.
  for (bool listening : {false, true}) {
    SCOPED_TRACE(listening ? "its socket listens but nothing accepts" : "it has no socket");
    UniqueFd listener;
    if (listening) {
      listener = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string socket_path = runtime_.path().string() + "/" + kAppId + ".sock";
      std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
      ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
      // The kernel completes connections into the backlog without an accept, so a launch can
      // connect here and still get no answer.
      ASSERT_EQ(::listen(listener.get(), 8), 0);
    }
    const auto started = std::chrono::steady_clock::now();
    auto claim = claim_single_instance(kAppId, {"/", {"murmelo"}});
    ASSERT_FALSE(claim);
    EXPECT_EQ(claim.error_code(), kInstanceDoesNotAnswer);
    EXPECT_EQ(claim.error(), "another instance is running but does not answer");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  }
}

}  // namespace
}  // namespace murmelo::platform
