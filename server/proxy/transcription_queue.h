#pragma once
// Offline recognition on a few workers, each with a recognizer of its own. Waiting uploads go shortest first, so
// one long recording does not hold up everybody's short dictations; an upload whose client has hung up is dropped,
// also in the middle of its recognition; and a stop ends every wait and every running recognition at once.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"
#include "proxy/client_connection.h"
#include "proxy/speech_recognizer.h"

namespace murmelo::server::proxy {

class TranscriptionQueue {
 public:
  // Loads one recognizer per worker from the model folder.
  static Result<std::unique_ptr<TranscriptionQueue>> start(const std::string& model_dir, int workers);
  ~TranscriptionQueue();
  TranscriptionQueue(const TranscriptionQueue&) = delete;
  TranscriptionQueue& operator=(const TranscriptionQueue&) = delete;

  // Recognizes 16 kHz mono samples once a worker is free. Fails when the client hangs up or the queue stops.
  Result<Recognition> recognize(std::vector<std::int16_t> samples, const StillWanted& still_wanted);
  void stop();
  bool stopping() const;
  std::size_t workers() const { return recognizers_.size(); }

 private:
  struct Job;
  explicit TranscriptionQueue(std::vector<std::unique_ptr<SpeechRecognizer>> recognizers);
  void work(SpeechRecognizer& recognizer);
  std::shared_ptr<Job> next_job();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::uint64_t arrivals_ = 0;
  std::vector<std::shared_ptr<Job>> waiting_;
  std::vector<std::unique_ptr<SpeechRecognizer>> recognizers_;
  std::vector<std::thread> workers_;
};

}  // namespace murmelo::server::proxy
