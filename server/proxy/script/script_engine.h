#pragma once
// The proxy's test engine, only in its test build: a test queues the next answers per endpoint and reads back what
// the client sent, through control routes under /__control/ on the same loopback port.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <httplib.h>

#include "proxy/engine.h"
#include "proxy/request_recorder.h"

namespace murmelo::server::proxy {

struct ScriptedAnswer {
  ProxyAnswer answer;
  int delay_ms = 0;
};

class ScriptEngine : public Engine, public RequestRecorder {
 public:
  ProxyAnswer transcribe(const Form& form, const StillWanted& still_wanted) override;
  ProxyAnswer chat(const nlohmann::json& request) override;
  void stop() override;

  // Keeps what a client sent to an endpoint and the status it got, for the test to read back: credentials only
  // as a fingerprint, large bodies only as a prefix, a form's first parts, and only the latest requests.
  void record(std::string_view endpoint, const httplib::Request& request, const Form* form, const nlohmann::json* json,
              int status) override;
  void add_control_routes(httplib::Server& server);

 private:
  ProxyAnswer next_answer(const std::string& endpoint);

  std::mutex mutex_;
  std::condition_variable stopping_changed_;
  bool stopping_ = false;
  std::map<std::string, std::deque<ScriptedAnswer>> queues_;
  struct Record {
    nlohmann::json entry;
    std::size_t bytes;
  };
  std::deque<Record> recorded_;
  std::size_t recorded_bytes_ = 0;
};

}  // namespace murmelo::server::proxy
