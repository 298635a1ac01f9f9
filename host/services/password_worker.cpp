#include "services/password_worker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "core/log.h"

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
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    pending_.push_back(std::move(reply));
    arrived_.notify_one();
    return true;
  }

  std::shared_ptr<PasswordReply> next() {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [this] { return !pending_.empty(); });
    auto reply = std::move(pending_.front());
    pending_.pop_front();
    return reply;
  }

  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    pending_.clear();
  }

 private:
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
    // The probe is never shared: the question of the moment is always asked anew.
    for (;;) {
      auto reply = questions->next();
      auto answer = probe.value()->focused_element_is_password();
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
