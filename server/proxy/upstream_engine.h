#pragma once
// Forwards both endpoints to an OpenAI-compatible service with the server's own API key. The user's token stays
// here: the upstream sees only the server key.
#include <memory>
#include <string>

#include <httplib.h>

#include "common/result.h"
#include "proxy/engine.h"

namespace murmelo::proxy {

struct UpstreamSettings {
  std::string base_url;  // e.g. https://api.openai.com/v1: the endpoint paths are appended to it
  std::string api_key;
  std::string default_transcription_model;  // used when the client names none
  std::string default_chat_model;
  int timeout_seconds = 120;
};

struct UpstreamAddress {
  std::string origin;     // scheme://host[:port]
  std::string base_path;  // without a trailing slash, possibly empty
};

Result<UpstreamAddress> parse_upstream_url(const std::string& url);

class UpstreamEngine : public Engine {
 public:
  UpstreamEngine(UpstreamSettings settings, UpstreamAddress address);
  ProxyAnswer transcribe(const Form& form) override;
  ProxyAnswer chat(const nlohmann::json& request) override;

 private:
  std::unique_ptr<httplib::Client> client() const;

  UpstreamSettings settings_;
  UpstreamAddress address_;
};

}  // namespace murmelo::proxy
