#include "services/password_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace murmelo::services {
namespace {

using namespace std::chrono_literals;

// Answers from a script; a "hang" blocks until released, like an application that does not answer.
class ScriptedProbe : public platform::PasswordProbe {
 public:
  ScriptedProbe(std::vector<PasswordFieldAnswer> answers, std::shared_future<void> release)
      : answers_(std::move(answers)), release_(std::move(release)) {}
  PasswordFieldAnswer focused_element_is_password() override {
    if (next_ == 0) release_.wait();
    return answers_.at(next_++ % answers_.size());
  }

 private:
  std::vector<PasswordFieldAnswer> answers_;
  std::shared_future<void> release_;
  size_t next_ = 0;
};

TEST(PasswordWorker, AnswersInOrderAndGivesUpAfterTheTimeLimit) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto worker = PasswordWorker::start([released]() -> Result<std::unique_ptr<platform::PasswordProbe>> {
    return std::unique_ptr<platform::PasswordProbe>(std::make_unique<ScriptedProbe>(
        std::vector{PasswordFieldAnswer::kNo, PasswordFieldAnswer::kYes}, released));
  });
  // The first question hangs in the probe: the caller is let go with kUnknown.
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(worker->ask(50ms), PasswordFieldAnswer::kUnknown);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  release.set_value();
  // The late answer to the first question is dropped; the next caller gets the answer to its own question.
  EXPECT_EQ(worker->ask(5s), PasswordFieldAnswer::kYes);
}

TEST(PasswordWorker, WithoutAProbeItLogsOnceAndEveryQuestionIsUnknown) {
  testing::internal::CaptureStderr();
  auto worker = PasswordWorker::start([]() -> Result<std::unique_ptr<platform::PasswordProbe>> {
    return fail("шина AT-SPI недоступна");
  });
  // Once the worker has ended, questions fail at sending instead of waiting out their time limit.
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(worker->ask(200ms), PasswordFieldAnswer::kUnknown);
    if (std::chrono::steady_clock::now() - started < 100ms) break;
  }
  EXPECT_LT(std::chrono::steady_clock::now(), deadline);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[UIA] шина AT-SPI недоступна\n");
}

}  // namespace
}  // namespace murmelo::services
