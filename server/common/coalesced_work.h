#pragma once
// Work that many callers need done after their own change, done once for all the changes made before it began:
// a sync of a database's log, a rewrite of a file from the database. Under load one run covers the changes of
// every caller that arrived while the previous run was busy, instead of each caller paying for a run of its own.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "base/result.h"

namespace murmelo::server {

class CoalescedWork {
 public:
  explicit CoalescedWork(std::function<Status()> work) : work_(std::move(work)) {}

  // Counts a change made just now and answers its number; a run that begins later covers it.
  std::uint64_t changed();
  // The number of the latest change: what a caller that only read must see covered before it answers.
  std::uint64_t latest();
  // Returns once a run that began after change `number` has succeeded (at once when one already has). Runs one
  // itself when none is running; a failed run is this caller's failure, and the next caller runs again.
  Status wait_covered(std::uint64_t number);

 private:
  const std::function<Status()> work_;
  std::mutex mutex_;
  std::condition_variable run_ended_;
  std::uint64_t changes_ = 0;
  std::uint64_t covered_ = 0;
  bool running_ = false;
};

}  // namespace murmelo::server
