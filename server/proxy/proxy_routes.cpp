#include "proxy/proxy_routes.h"

#include <memory>

#include "common/http_basics.h"
#include "common/jwt.h"
#include "common/log.h"
#include "common/revoked_sessions.h"
#include "common/unix_clock.h"

namespace murmelo::proxy {
namespace {

void send(httplib::Response& response, const ProxyAnswer& answer) {
  response.status = answer.status;
  response.set_content(answer.body, answer.content_type.c_str());
}

// A refusal for a caller without a valid access token of a live session, or nothing when the token is good.
std::optional<ProxyAnswer> token_refusal(const httplib::Request& request, const std::string& secret,
                                         RevokedSessionsWatcher* revoked) {
  const std::string token = bearer_token(request);
  if (token.empty()) return error_answer(401, "A bearer access token is required", "missing_token");
  const auto claims = jwt::verify_access_token(token, secret, unix_now());
  if (!claims.ok()) return error_answer(401, "The access token was refused: " + claims.error(), "invalid_token");
  if (revoked != nullptr && revoked->is_revoked(claims.value().at("session_id").get<std::string>()))
    return error_answer(401, "The access token was refused: its session was signed out", "invalid_token");
  return std::nullopt;
}

// Reads the multipart body part by part, keeping the client's order.
std::optional<Form> read_form(const httplib::ContentReader& reader) {
  Form form;
  const bool read = reader(
      [&form](const httplib::MultipartFormData& header) {
        form.push_back({header.name, header.filename, header.content_type, ""});
        return true;
      },
      [&form](const char* data, std::size_t length) {
        form.back().content.append(data, length);
        return true;
      });
  if (!read) return std::nullopt;
  return form;
}

std::string form_problem(const Form& form) {
  const FormPart* file = find_part(form, "file");
  if (file == nullptr) return "The form has no \"file\" part";
  if (file->content.empty()) return "The \"file\" part is empty";
  return {};
}

}  // namespace

std::string chat_request_problem(const nlohmann::json& request) {
  if (!request.is_object()) return "The body must be a JSON object";
  const auto messages = request.find("messages");
  if (messages == request.end() || !messages->is_array() || messages->empty()) {
    return "\"messages\" must be a non-empty list";
  }
  for (const auto& message : *messages) {
    if (!message.is_object() || !message.contains("role") || !message.at("role").is_string()) {
      return "every message needs a \"role\" text";
    }
    const auto content = message.find("content");
    if (content != message.end() && !content->is_string() && !content->is_array() && !content->is_null()) {
      return "a message's \"content\" must be a text or a list of parts";
    }
  }
  if (request.contains("model") && !request.at("model").is_string()) return "\"model\" must be a text";
  return {};
}

void add_proxy_routes(httplib::Server& server, ProxyRoutes routes) {
  const auto shared = std::make_shared<ProxyRoutes>(std::move(routes));
  const std::shared_ptr<RevokedSessionsWatcher> revoked =
      shared->revoked_sessions_file.empty() ? nullptr
                                            : std::make_shared<RevokedSessionsWatcher>(shared->revoked_sessions_file);

  server.Post("/openai/v1/audio/transcriptions", [shared, revoked](const httplib::Request& request, httplib::Response& response,
                                                          const httplib::ContentReader& reader) {
    if (!request.is_multipart_form_data()) {
      reader([](const char*, std::size_t) { return true; });
      send(response, error_answer(400, "The body must be multipart/form-data", "invalid_form"));
      return;
    }
    const auto form = read_form(reader);
    if (!form) {
      // The library has set 413 or 400; the rest of the body may still be in flight.
      response.set_header("Connection", "close");
      const int status = response.status == 413 ? 413 : 400;
      send(response, error_answer(status, status == 413 ? "The upload is too large" : "The multipart body is broken",
                                  status == 413 ? "payload_too_large" : "invalid_form"));
      return;
    }
    ProxyAnswer answer;
    if (auto refusal = token_refusal(request, shared->jwt_secret, revoked.get())) {
      answer = std::move(*refusal);
    } else if (const std::string problem = form_problem(*form); !problem.empty()) {
      answer = error_answer(400, problem, "invalid_form");
    } else {
      answer = shared->engine.transcribe(*form);
    }
    if (shared->recorder != nullptr)
      shared->recorder->record("transcriptions", request, &*form, nullptr, answer.status);
    send(response, answer);
  });

  server.Post("/openai/v1/chat/completions", [shared, revoked](const httplib::Request& request, httplib::Response& response) {
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    ProxyAnswer answer;
    if (body.is_discarded()) {
      answer = error_answer(400, "The body is not valid JSON", "invalid_json");
    } else if (auto refusal = token_refusal(request, shared->jwt_secret, revoked.get())) {
      answer = std::move(*refusal);
    } else if (const std::string problem = chat_request_problem(body); !problem.empty()) {
      answer = error_answer(400, problem, "invalid_request");
    } else {
      answer = shared->engine.chat(body);
    }
    if (shared->recorder != nullptr) {
      shared->recorder->record("chat", request, nullptr, body.is_discarded() ? nullptr : &body, answer.status);
    }
    send(response, answer);
  });
}

}  // namespace murmelo::proxy
