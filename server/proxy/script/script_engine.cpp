#include "proxy/script/script_engine.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "base/result.h"
#include "common/crypto.h"
#include "common/http_basics.h"

namespace murmelo::server::proxy {
namespace {

constexpr std::size_t kRecordedLimit = 200;
// Enough for the page's prompts and form fields; a test that needs more sends less.
constexpr std::size_t kRecordedTextLimit = 64 * 1024;
// The page sends four parts; a form of thousands is described by its first ones and a count of the rest.
constexpr std::size_t kRecordedParts = 64;
// All records together, as the listing writes them: the oldest go first past it, so that a few huge requests
// cannot make the listing itself a burden.
constexpr std::size_t kRecordedBytes = 16 * 1024 * 1024;
// The longest authentication scheme name kept in front of a credential's fingerprint ("Bearer", "Basic").
constexpr std::size_t kLongestScheme = 16;
constexpr int kLongestDelayMs = 60'000;

bool is_endpoint(const std::string& name) { return name == "transcriptions" || name == "chat"; }

Result<std::pair<std::string, ScriptedAnswer>> parse_scripted(const nlohmann::json& item) {
  if (!item.is_object()) return fail("each answer must be a JSON object");
  const std::string endpoint = item.value("endpoint", "");
  if (!is_endpoint(endpoint)) return fail("\"endpoint\" must be \"transcriptions\" or \"chat\"");
  const int status = item.value("status", 200);
  if (status < 200 || status > 599) return fail("\"status\" must lie between 200 and 599");
  const int delay = item.value("delay_ms", 0);
  if (delay < 0 || delay > kLongestDelayMs) return fail("\"delay_ms\" must lie between 0 and 60000");
  ScriptedAnswer scripted{{status, "", "application/json"}, delay};
  if (item.contains("raw")) {
    scripted.answer.body = item.at("raw").get<std::string>();
    scripted.answer.content_type = item.value("content_type", "text/plain");
  } else {
    scripted.answer.body = item.value("body", nlohmann::json::object()).dump();
  }
  return std::pair{endpoint, scripted};
}

// A text of a request as kept: whole when small, else its beginning.
std::string kept_prefix(const std::string& text) {
  return text.size() <= kRecordedTextLimit ? text : text.substr(0, kRecordedTextLimit);
}

nlohmann::json describe_json(const nlohmann::json* json) {
  if (json == nullptr) return nullptr;
  const std::string text = json->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (text.size() <= kRecordedTextLimit) return *json;
  return {{"prefix", kept_prefix(text)}, {"size", text.size()}};
}

// Tests compare a token with the one they sent by computing the same fingerprint; the page a test drives can
// read the records, and must not find live tokens there. Only the authorization headers begin with a scheme, and
// only a word of letters counts as one.
std::string masked_credentials(std::string_view name, const std::string& value) {
  const auto space = value.find(' ');
  const bool has_scheme = name.find("authorization") != std::string_view::npos && space != std::string::npos &&
                          space > 0 && space <= kLongestScheme &&
                          std::all_of(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(space),
                                      [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
  const std::string scheme = has_scheme ? value.substr(0, space + 1) : "";
  return scheme + "sha256:" + sha256_hex(value.substr(scheme.size())).substr(0, 16);
}

// Authorization, Proxy-Authorization, Cookie, apikey, X-Api-Key and whatever else names a secret.
bool holds_credentials(std::string_view lower_name) {
  static constexpr std::string_view kSecretWords[] = {"auth", "cookie", "key", "token", "secret", "password"};
  return std::any_of(std::begin(kSecretWords), std::end(kSecretWords),
                     [&](std::string_view word) { return lower_name.find(word) != std::string_view::npos; });
}

nlohmann::json describe_parts(const Form& form) {
  nlohmann::json parts = nlohmann::json::array();
  for (const FormPart& part : form) {
    if (parts.size() == kRecordedParts) break;
    nlohmann::json entry = {{"content_type", part.content_type},
                            {"filename", part.filename},
                            {"name", part.name},
                            {"size", part.content.size()}};
    if (part.filename.empty()) entry["value"] = kept_prefix(part.content);
    parts.push_back(std::move(entry));
  }
  return parts;
}

nlohmann::json describe_headers(const httplib::Headers& headers) {
  nlohmann::json described = nlohmann::json::object();
  for (const auto& [name, value] : headers) {
    std::string key = name;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (key == "remote_addr" || key == "remote_port" || key == "local_addr" || key == "local_port") continue;
    const std::string kept = holds_credentials(key) ? masked_credentials(key, value) : kept_prefix(value);
    described[key] = described.contains(key) ? described[key].get<std::string>() + ", " + kept : kept;
  }
  return described;
}

void reply_bad_control(httplib::Response& response, const std::string& message) {
  reply_json(response, 400, {{"error", {{"message", message}}}});
}

}  // namespace

ProxyAnswer ScriptEngine::transcribe(const Form&, const StillWanted&) { return next_answer("transcriptions"); }

ProxyAnswer ScriptEngine::chat(const nlohmann::json&) { return next_answer("chat"); }

ProxyAnswer ScriptEngine::next_answer(const std::string& endpoint) {
  ScriptedAnswer scripted;
  {
    const std::lock_guard lock(mutex_);
    auto& queue = queues_[endpoint];
    if (queue.empty()) {
      return error_answer(503, "No scripted answer is queued for " + endpoint, "script_empty");
    }
    scripted = std::move(queue.front());
    queue.pop_front();
  }
  if (scripted.delay_ms > 0) {
    std::unique_lock lock(mutex_);
    stopping_changed_.wait_for(lock, std::chrono::milliseconds(scripted.delay_ms), [this] { return stopping_; });
  }
  return scripted.answer;
}

void ScriptEngine::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopping_changed_.notify_all();
}

void ScriptEngine::record(std::string_view endpoint, const httplib::Request& request, const Form* form,
                          const nlohmann::json* json, int status) {
  nlohmann::json entry = {{"endpoint", endpoint},
                          {"headers", describe_headers(request.headers)},
                          {"json", describe_json(json)},
                          {"method", request.method},
                          {"parts", form != nullptr ? describe_parts(*form) : nlohmann::json::array()},
                          {"path", request.path},
                          {"status", status}};
  if (form != nullptr && form->size() > kRecordedParts) entry["parts_left_out"] = form->size() - kRecordedParts;
  const std::size_t bytes = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size();
  const std::lock_guard lock(mutex_);
  recorded_.push_back({std::move(entry), bytes});
  recorded_bytes_ += bytes;
  while (recorded_.size() > 1 && (recorded_.size() > kRecordedLimit || recorded_bytes_ > kRecordedBytes)) {
    recorded_bytes_ -= recorded_.front().bytes;
    recorded_.pop_front();
  }
}

void ScriptEngine::add_control_routes(httplib::Server& server) {
  server.Post("/__control/queue", [this](const httplib::Request& request, httplib::Response& response) {
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded()) return reply_bad_control(response, "the body must be JSON");
    std::vector<std::pair<std::string, ScriptedAnswer>> parsed;
    try {
      for (const auto& item : body.is_array() ? body : nlohmann::json::array({body})) {
        auto one = parse_scripted(item);
        if (!one.ok()) return reply_bad_control(response, one.error());
        parsed.push_back(std::move(one).value());
      }
    } catch (const nlohmann::json::exception& error) {
      return reply_bad_control(response, std::string("a member has the wrong type: ") + error.what());
    }
    const std::lock_guard lock(mutex_);
    for (auto& [endpoint, scripted] : parsed) queues_[endpoint].push_back(std::move(scripted));
    response.status = 204;
  });
  server.Get("/__control/queue", [this](const httplib::Request&, httplib::Response& response) {
    const std::lock_guard lock(mutex_);
    reply_json(response, 200, {{"chat", queues_["chat"].size()}, {"transcriptions", queues_["transcriptions"].size()}});
  });
  server.Get("/__control/requests", [this](const httplib::Request& request, httplib::Response& response) {
    const std::string wanted = request.get_param_value("endpoint");
    nlohmann::json requests = nlohmann::json::array();
    const std::lock_guard lock(mutex_);
    for (const auto& [entry, bytes] : recorded_) {
      if (wanted.empty() || entry.at("endpoint") == wanted) requests.push_back(entry);
    }
    reply_json(response, 200, {{"requests", requests}});
  });
  server.Post("/__control/reset", [this](const httplib::Request&, httplib::Response& response) {
    const std::lock_guard lock(mutex_);
    queues_.clear();
    recorded_.clear();
    recorded_bytes_ = 0;
    response.status = 204;
  });
}

}  // namespace murmelo::server::proxy
