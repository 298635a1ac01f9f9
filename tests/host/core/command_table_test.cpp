/*
 * Exercises a table of named commands, each registered with a list of typed arguments and a body.
 * The table checks the name and the arguments first and runs the body only when they fit, so
 * bodies read their arguments without checking again. invoke returns the result of an ordinary
 * command directly, while dispatch hands it to a callback and also serves jobs, which may answer
 * after dispatch has returned. Failures of the table's own checks carry an error code; those from
 * a body, returned or thrown, come back as text.
 */
#include "core/command_table.h"

#include <gtest/gtest.h>

namespace murmelo {
namespace {

class CommandTableTest : public ::testing::Test {
 protected:
  // The bodies capture the fixture, which is fine because the table is its member and ends with
  // it.
  void SetUp() override {
    table_.add("send_to_mcp",
               {{"text", ArgType::kText}, {"durationMs", ArgType::kUnsigned}},
               [this](const CommandArgs& args) -> CommandResult {
                 ++bodies_run_;
                 return nlohmann::json{{"text", args.text("text")}, {"durationMs", args.unsigned_integer("durationMs")}};
               });
    table_.add("paste_text", {{"text", ArgType::kText}, {"fromPanel", ArgType::kBoolean}},
               [this](const CommandArgs&) -> CommandResult {
                 ++bodies_run_;
                 return fail("clipboard set: busy");
               });
    table_.add("resize_window", {{"width", ArgType::kNumber}}, [this](const CommandArgs& args) -> CommandResult {
      ++bodies_run_;
      return nlohmann::json(args.number("width"));
    });
    table_.add("throws", {}, [](const CommandArgs&) -> CommandResult { throw std::runtime_error("boom"); });
  }
  CommandTable table_;
  // Shows whether a call got past the argument checks; the body of "throws" does not count itself.
  int bodies_run_ = 0;
};

struct Rejection {
  // Also becomes the suffix of the test's name, so it may hold only letters, digits and
  // underscores. The row called "unknown" is the one expected to fail with "unknown-command", so
  // renaming it changes what is checked.
  const char* name;
  const char* command;
  const char* args;
  const char* error;
};

class CommandRejectionTest : public CommandTableTest, public ::testing::WithParamInterface<Rejection> {};

TEST_P(CommandRejectionTest, FailsBeforeTheBodyRuns) {
  auto result = table_.invoke(GetParam().command, nlohmann::json::parse(GetParam().args));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), GetParam().error);
  EXPECT_EQ(result.error_code(), std::string_view(GetParam().name) == "unknown" ? "unknown-command" : "bad-arguments");
  // A body may have side effects, so a rejected call must not have started it.
  EXPECT_EQ(bodies_run_, 0);
}

INSTANTIATE_TEST_SUITE_P(
    BadCalls, CommandRejectionTest,
    ::testing::Values(
        Rejection{"unknown", "no_such_command", "{}", "unknown command: no_such_command"},
        Rejection{"missing", "paste_text", R"({"text": "a"})", "paste_text: missing argument 'fromPanel'"},
        Rejection{"text_as_number", "paste_text", R"({"text": 5, "fromPanel": true})",
                  "paste_text: argument 'text' must be a text"},
        Rejection{"boolean_as_text", "paste_text", R"({"text": "a", "fromPanel": "true"})",
                  "paste_text: argument 'fromPanel' must be a boolean"},
        Rejection{"negative_duration", "send_to_mcp", R"({"text": "a", "durationMs": -1})",
                  "send_to_mcp: argument 'durationMs' must be an unsigned integer"},
        Rejection{"fractional_duration", "send_to_mcp", R"({"text": "a", "durationMs": 1.5})",
                  "send_to_mcp: argument 'durationMs' must be an unsigned integer"},
        Rejection{"null_argument", "resize_window", R"({"width": null})",
                  "resize_window: argument 'width' must be a number"},
        Rejection{"arguments_not_object", "resize_window", R"([80])", "resize_window: the arguments must be an object"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(CommandTableTest, PassesDecodedArgumentsAndIgnoresExtraOnes) {
  // JSON has no separate integer type, so 1500.0 passes as unsigned because it has no fraction,
  // while 1.5 is rejected above. The undeclared "extra" is ignored.
  auto result = table_.invoke("send_to_mcp", nlohmann::json::parse(R"({"text": "Привет", "durationMs": 1500.0, "extra": 1})"));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result.value(), nlohmann::json::parse(R"({"text": "Привет", "durationMs": 1500})"));
}

TEST_F(CommandTableTest, CommandErrorsAndExceptionsComeBackAsText) {
  auto pasted = table_.invoke("paste_text", nlohmann::json::parse(R"({"text": "a", "fromPanel": false})"));
  ASSERT_FALSE(pasted);
  // The body's own text comes back as it is, whereas an exception's text gets the command's name
  // in front, as in "throws: boom".
  EXPECT_EQ(pasted.error(), "clipboard set: busy");
  EXPECT_EQ(pasted.error_code(), "");
  auto thrown = table_.invoke("throws", nullptr);
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error(), "throws: boom");
  EXPECT_EQ(thrown.error_code(), "");
}

TEST_F(CommandTableTest, AJobAnswersWhenItsWorkIsDoneAndItsArgumentsAreCheckedFirst) {
  std::vector<std::pair<std::string, Answer>> started;
  // Takes the place of the "paste_text" added in SetUp, so "fromPanel" is no longer required.
  table_.add_job("paste_text", {{"text", ArgType::kText}}, [&started](const CommandArgs& args, Answer answer) {
    started.emplace_back(args.text("text"), std::move(answer));
  });
  std::vector<CommandResult> answers;
  const auto collect = [&answers](CommandResult result) { answers.push_back(std::move(result)); };

  // Bad arguments are answered through the callback before dispatch returns, and the job never
  // starts.
  table_.dispatch("paste_text", {{"text", 5}}, collect);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].error(), "paste_text: argument 'text' must be a text");
  EXPECT_TRUE(started.empty());

  table_.dispatch("paste_text", {{"text", "B"}}, collect);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].first, "B");
  // Still only the earlier rejection: the job has started but holds its Answer.
  EXPECT_EQ(answers.size(), 1u);
  // invoke has to return a result at once, which a job cannot promise, so it fails with a text of
  // its own.
  EXPECT_EQ(table_.invoke("paste_text", {{"text", "C"}}).error(), "paste_text: answers later");
  started[0].second(nlohmann::json(nullptr));
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1].value(), nullptr);
}

TEST_F(CommandTableTest, AJobThatThrowsAfterAnsweringIsAnsweredOnce) {
  // The exception comes after the answer has been used, so turning it into an error as well would
  // send a second reply for one request. The first answer stands.
  table_.add_job("throws_late", {}, [](const CommandArgs&, Answer answer) {
    answer(nlohmann::json(true));
    throw std::runtime_error("boom");
  });
  int answers = 0;
  table_.dispatch("throws_late", nullptr, [&answers](CommandResult result) {
    ++answers;
    EXPECT_TRUE(result);
  });
  EXPECT_EQ(answers, 1);
}

TEST_F(CommandTableTest, NoArgumentsMayBeNull) {
  table_.add("get_hotkey", {}, [](const CommandArgs&) -> CommandResult { return nlohmann::json("Ctrl+Shift+Space"); });
  // Null stands for an empty argument object here; other non-objects, such as the array [80]
  // above, are refused.
  auto result = table_.invoke("get_hotkey", nullptr);
  ASSERT_TRUE(result);
  EXPECT_EQ(result.value(), "Ctrl+Shift+Space");
}

}  // namespace
}  // namespace murmelo
