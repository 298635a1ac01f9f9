// The password worker: one thread that owns the accessibility probe and answers "is the focused element a
// password field?" in the order asked. A caller waits a bounded time; a late answer is dropped.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "base/result.h"
#include "core/app_context_rules.h"
#include "platform/password_probe.h"

namespace murmelo::services {

class PasswordQuestions;

class PasswordWorker {
 public:
  using ProbeFactory = std::function<Result<std::unique_ptr<platform::PasswordProbe>>()>;

  // Starts the thread, which makes its probe there. Without one it logs why, once, and ends: every later
  // question then answers kUnknown at once.
  static std::shared_ptr<PasswordWorker> start(ProbeFactory make_probe);

  // Made by start(); the queue's type is private to the worker.
  explicit PasswordWorker(std::shared_ptr<PasswordQuestions> questions);

  // kUnknown on a time-out or when the worker has ended.
  PasswordFieldAnswer ask(std::chrono::milliseconds time_limit) const;

 private:
  std::shared_ptr<PasswordQuestions> questions_;
};

}  // namespace murmelo::services
