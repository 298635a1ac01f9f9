#include "proxy/transcription_queue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>

#include "base/log.h"
#include "proxy/audio_samples.h"

namespace murmelo::server::proxy {
namespace {

// How often a waiting request looks whether its client is still there.
constexpr auto kClientCheckInterval = std::chrono::milliseconds(100);

}  // namespace

struct TranscriptionQueue::Job {
  std::vector<std::int16_t> samples;
  std::uint64_t arrival = 0;
  std::atomic<bool> abandoned = false;
  std::promise<Result<Recognition>> done;
};

Result<std::unique_ptr<TranscriptionQueue>> TranscriptionQueue::start(const std::string& model_dir, int workers) {
  std::vector<std::unique_ptr<SpeechRecognizer>> recognizers;
  for (int i = 0; i < workers; ++i) {
    auto recognizer = SpeechRecognizer::load(model_dir);
    if (!recognizer.ok()) return fail(recognizer.error());
    recognizers.push_back(std::move(recognizer).value());
  }
  return std::unique_ptr<TranscriptionQueue>(new TranscriptionQueue(std::move(recognizers)));
}

TranscriptionQueue::TranscriptionQueue(std::vector<std::unique_ptr<SpeechRecognizer>> recognizers)
    : recognizers_(std::move(recognizers)) {
  for (auto& recognizer : recognizers_) workers_.emplace_back([this, &recognizer] { work(*recognizer); });
}

TranscriptionQueue::~TranscriptionQueue() {
  stop();
  for (auto& worker : workers_) worker.join();
}

bool TranscriptionQueue::stopping() const {
  const std::lock_guard lock(mutex_);
  return stopping_;
}

void TranscriptionQueue::stop() {
  std::vector<std::shared_ptr<Job>> dropped;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(waiting_);
  }
  changed_.notify_all();
  for (auto& job : dropped) job->done.set_value(fail("the proxy is stopping"));
}

Result<Recognition> TranscriptionQueue::recognize(std::vector<std::int16_t> samples, const StillWanted& still_wanted) {
  auto job = std::make_shared<Job>();
  job->samples = std::move(samples);
  auto result = job->done.get_future();
  {
    const std::lock_guard lock(mutex_);
    if (stopping_) return fail("the proxy is stopping");
    job->arrival = arrivals_++;
    waiting_.push_back(job);
  }
  changed_.notify_one();
  while (result.wait_for(kClientCheckInterval) != std::future_status::ready) {
    if (!still_wanted()) {
      // The worker drops the job when it comes to it, or between two pieces of its audio.
      job->abandoned = true;
      return fail("the client hung up");
    }
  }
  return result.get();
}

std::shared_ptr<TranscriptionQueue::Job> TranscriptionQueue::next_job() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
  if (stopping_) return nullptr;
  const auto shortest = std::min_element(waiting_.begin(), waiting_.end(), [](const auto& a, const auto& b) {
    return std::pair(a->samples.size(), a->arrival) < std::pair(b->samples.size(), b->arrival);
  });
  auto job = *shortest;
  waiting_.erase(shortest);
  return job;
}

void TranscriptionQueue::work(SpeechRecognizer& recognizer) {
  while (const auto job = next_job()) {
    if (!job->abandoned) {
      log_line("transcription started: " + std::to_string(job->samples.size() / kRecognizerRate) + " s of audio");
      const auto keep_going = [this, &job] {
        const std::lock_guard lock(mutex_);
        return !stopping_ && !job->abandoned;
      };
      job->done.set_value(recognizer.recognize(job->samples, keep_going));
    } else {
      job->done.set_value(fail("the client hung up"));
    }
    if (job->abandoned) log_line("transcription dropped: the client hung up");
  }
}

}  // namespace murmelo::server::proxy
