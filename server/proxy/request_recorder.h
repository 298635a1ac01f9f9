#pragma once
// What keeps the requests clients sent and the status each got. The shipped proxy keeps none; the test build's
// script engine keeps them for a test to read back.
#include <string_view>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "proxy/engine.h"

namespace murmelo::server::proxy {

class RequestRecorder {
 public:
  virtual ~RequestRecorder() = default;
  // The form of an upload, or the JSON of a chat request, as far as they were read.
  virtual void record(std::string_view endpoint, const httplib::Request& request, const Form* form,
                      const nlohmann::json* json, int status) = 0;
};

}  // namespace murmelo::server::proxy
