#include "services/password_worker.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "base/log.h"

namespace murmelo::services {

// One caller's private answer box; it may be filled after the caller has stopped waiting.
struct PasswordReply {
  std::mutex mutex;
  std::condition_variable filled;
  std::optional<PasswordFieldAnswer> answer;
};

// The queue between callers and the worker; closed when the worker ends.
class PasswordQuestions {
 public:
  bool send(std::shared_ptr<PasswordReply> reply) {
    std::function<void()> wake;
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      pending_.push_back(std::move(reply));
      arrived_.notify_one();
      wake = wake_worker_;
    }
    if (wake) wake();
    return true;
  }

  // Called by the worker before it first waits for anything but questions.
  void on_arrival(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_worker_ = std::move(wake);
  }

  std::shared_ptr<PasswordReply> next() {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [this] { return !pending_.empty(); });
    return take_front();
  }

  std::shared_ptr<PasswordReply> try_next() {
    std::lock_guard lock(mutex_);
    return pending_.empty() ? nullptr : take_front();
  }

  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    pending_.clear();
  }

 private:
  std::shared_ptr<PasswordReply> take_front() {
    auto reply = std::move(pending_.front());
    pending_.pop_front();
    return reply;
  }

  std::function<void()> wake_worker_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::shared_ptr<PasswordReply>> pending_;
  bool closed_ = false;
};

PasswordWorker::PasswordWorker(std::shared_ptr<PasswordQuestions> questions) : questions_(std::move(questions)) {}

std::shared_ptr<PasswordWorker> PasswordWorker::start(ProbeFactory make_probe) {
  auto questions = std::make_shared<PasswordQuestions>();
  std::thread([questions, make_probe = std::move(make_probe)] {
    auto probe = make_probe();
    if (!probe) {
      log_line("[UIA]", probe.error());
      questions->close();
      return;
    }
    log_line("[UIA]", "воркер поднят, готов отвечать на запросы IsPassword");
    platform::PasswordProbe& asker = *probe.value();
    questions->on_arrival([&asker] { asker.wake(); });
    // Between questions a probe that follows focus events takes them in, so a question finds the focused element
    // known already; any other probe just waits for the next question.
    for (;;) {
      auto reply = questions->try_next();
      if (!reply && asker.wait_for_events()) continue;
      if (!reply) reply = questions->next();
      auto answer = asker.focused_element_is_password();
      std::lock_guard lock(reply->mutex);
      reply->answer = answer;
      reply->filled.notify_one();
    }
  }).detach();
  return std::make_shared<PasswordWorker>(std::move(questions));
}

PasswordFieldAnswer PasswordWorker::ask(std::chrono::milliseconds time_limit) const {
  auto reply = std::make_shared<PasswordReply>();
  if (!questions_->send(reply)) return PasswordFieldAnswer::kUnknown;
  std::unique_lock lock(reply->mutex);
  if (!reply->filled.wait_for(lock, time_limit, [&] { return reply->answer.has_value(); }))
    return PasswordFieldAnswer::kUnknown;
  return *reply->answer;
}

}  // namespace murmelo::services
