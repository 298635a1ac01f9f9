#include "platform/linux/program_run.h"

#include <gtest/gtest.h>

#include <string>

namespace murmelo::platform {
namespace {

using namespace std::chrono_literals;

TEST(ProgramRunTest, TheInputGoesInAndTheOutputExitStatusAndErrorsComeBack) {
  const std::string input = "dictated\ntext \xc3\xbc";
  auto echoed = run_program({"sh", "-c", "cat; echo oops >&2; exit 3"}, &input, 10s);
  ASSERT_TRUE(echoed) << echoed.error();
  EXPECT_EQ(echoed.value().output, input);
  EXPECT_EQ(echoed.value().exit_status, 3);
  EXPECT_EQ(program_failure("sh", echoed.value()), "sh: oops");
  EXPECT_EQ(program_failure("true", {0, "", ""}), "true: exit status 0");
}

TEST(ProgramRunTest, AProgramThatIsMissingOrDoesNotEndInTimeFails) {
  auto missing = run_program({"murmelo-no-such-program"}, nullptr, 10s);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("murmelo-no-such-program"), std::string::npos);
  auto stuck = run_program({"sleep", "30"}, nullptr, 200ms);
  ASSERT_FALSE(stuck);
  EXPECT_EQ(stuck.error(), "sleep did not answer in time");
}

// wl-copy leaves a child serving the clipboard with the parent's output still open: its end is the parent's.
TEST(ProgramRunTest, UnreadOutputLetsAProgramEndWhileAChildOfItsHoldsIt) {
  auto forked = run_program({"sh", "-c", "sleep 5 & exit 0"}, nullptr, 1s, false);
  ASSERT_TRUE(forked) << forked.error();
  EXPECT_EQ(forked.value().exit_status, 0);
}

}  // namespace
}  // namespace murmelo::platform
