#include "proxy/upstream_engine.h"

#include <httplib.h>

#include <regex>

#include "common/log.h"

namespace murmelo::proxy {
namespace {

// Statuses that speak about the server's own key or the upstream's health, not about the user's request: passing
// them on would make the page take a 401 for its own expired session.
bool is_upstream_failure(int status) { return status == 401 || status == 403 || status >= 500; }

ProxyAnswer relay(const httplib::Result& result, std::string_view endpoint) {
  if (!result) {
    log_line("upstream " + std::string(endpoint) + " unreachable: " + httplib::to_string(result.error()));
    return error_answer(502, "The transcription service upstream could not be reached", "upstream_unreachable");
  }
  if (is_upstream_failure(result->status)) {
    log_line("upstream " + std::string(endpoint) + " answered " + std::to_string(result->status));
    return error_answer(502,
                        "The transcription service upstream failed (status " + std::to_string(result->status) + ")",
                        "upstream_failed");
  }
  const std::string type = result->get_header_value("Content-Type");
  return {result->status, result->body, type.empty() ? std::string("application/json") : type};
}

}  // namespace

Result<UpstreamAddress> parse_upstream_url(const std::string& url) {
  static const std::regex kUrl(R"((https?://[^/?#\s]+)(/[^?#\s]*)?)");
  std::smatch match;
  if (!std::regex_match(url, match, kUrl)) {
    return Failure{"the upstream address must look like https://host[:port][/path], not '" + url + "'"};
  }
  std::string base_path = match[2].str();
  while (!base_path.empty() && base_path.back() == '/') base_path.pop_back();
  return UpstreamAddress{match[1].str(), base_path};
}

UpstreamEngine::UpstreamEngine(UpstreamSettings settings, UpstreamAddress address)
    : settings_(std::move(settings)), address_(std::move(address)) {}

std::unique_ptr<httplib::Client> UpstreamEngine::client() const {
  auto client = std::make_unique<httplib::Client>(address_.origin);
  client->set_connection_timeout(10);
  client->set_read_timeout(settings_.timeout_seconds);
  client->set_bearer_token_auth(settings_.api_key);
  return client;
}

ProxyAnswer UpstreamEngine::transcribe(const Form& form) {
  httplib::MultipartFormDataItems items;
  for (const FormPart& part : form) items.push_back({part.name, part.content, part.filename, part.content_type});
  if (find_part(form, "model") == nullptr) items.push_back({"model", settings_.default_transcription_model, "", ""});
  return relay(client()->Post(address_.base_path + "/audio/transcriptions", items), "transcriptions");
}

ProxyAnswer UpstreamEngine::chat(const nlohmann::json& request) {
  nlohmann::json body = request;
  if (!body.contains("model")) body["model"] = settings_.default_chat_model;
  return relay(client()->Post(address_.base_path + "/chat/completions", body.dump(), "application/json"), "chat");
}

}  // namespace murmelo::proxy
