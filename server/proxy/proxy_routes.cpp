#include "proxy/proxy_routes.h"

#include <memory>

#include "common/bounded_json.h"
#include "common/current_request.h"
#include "common/http_basics.h"
#include "common/jwt.h"
#include "common/revoked_sessions.h"
#include "common/unix_clock.h"
#include "proxy/request_body.h"

namespace murmelo::server::proxy {
namespace {

// The page's chat requests are a prompt and one dictation's text: far below the audio limit.
constexpr std::size_t kChatBodyLimit = 1024 * 1024;
constexpr int kChatNestingLimit = 32;

// How far a route got with the request's body.
enum class BodyRead { kUnread, kWhole, kBroken };

// A refusal for a caller without a valid access token of a live session, or nothing when the token is good.
std::optional<ProxyAnswer> token_refusal(const httplib::Request& request, const std::string& secret,
                                         SignOutList* revoked) {
  const std::string token = bearer_token(request);
  if (token.empty()) return error_answer(401, "A bearer access token is required", "missing_token");
  const auto claims = jwt::verify_access_token(token, secret, unix_now());
  if (!claims.ok()) return error_answer(401, "The access token was refused: " + claims.error(), "invalid_token");
  if (revoked != nullptr && revoked->is_revoked(claims.value().at("session_id").get<std::string>()))
    return error_answer(401, "The access token was refused: its session was signed out", "invalid_token");
  return std::nullopt;
}

std::string form_problem(const Form& form) {
  const FormPart* file = find_part(form, "file");
  if (file == nullptr) return "The form has no \"file\" part";
  if (file->content.empty()) return "The \"file\" part is empty";
  return {};
}

ProxyAnswer too_large(std::string_view what) {
  return error_answer(413, "The " + std::string(what) + " is too large", "payload_too_large");
}

// Sends the answer. A body the route left unread is read and dropped first, so that a client still sending hears
// the refusal; a connection whose body was not read to its end carries no further request.
void send(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader,
          BodyRead body, const ProxyAnswer& answer) {
  if (body == BodyRead::kUnread && !discard_body(request, reader)) body = BodyRead::kBroken;
  if (body == BodyRead::kBroken) response.set_header("Connection", "close");
  response.status = answer.status;
  response.set_content(answer.body, answer.content_type.c_str());
}

nlohmann::json model_list(const Engine& engine) {
  const auto model = [](std::string_view id) {
    return nlohmann::json{{"created", 0}, {"id", id}, {"object", "model"}, {"owned_by", "murmelo-proxy"}};
  };
  nlohmann::json data = nlohmann::json::array({model(kTranscriptionModelEntry)});
  if (engine.has_language_model()) data.push_back(model(kChatModelEntry));
  return {{"data", std::move(data)}, {"object", "list"}};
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
  const std::shared_ptr<SignOutList> revoked = shared->sign_outs;

  // What this server serves, in the shape of OpenAI's model list: a caller learns before its first dictation
  // whether rewriting and translation can be asked for here.
  server.Get("/openai/v1/models", [shared, revoked](const httplib::Request& request, httplib::Response& response) {
    const ProxyAnswer answer = token_refusal(request, shared->jwt_secret, revoked.get())
                                   .value_or(json_answer(200, model_list(shared->engine)));
    response.status = answer.status;
    response.set_content(answer.body, answer.content_type.c_str());
  });

  // The token is checked before a byte of the body is read: a stranger's upload costs no parsing and no memory.
  server.Post("/openai/v1/audio/transcriptions", [shared, revoked](const httplib::Request& request, httplib::Response& response,
                                                          const httplib::ContentReader& reader) {
    BodyRead body = BodyRead::kUnread;
    std::optional<Form> form;
    const ProxyAnswer answer = [&]() -> ProxyAnswer {
      if (auto refusal = token_refusal(request, shared->jwt_secret, revoked.get())) return std::move(*refusal);
      if (!request.is_multipart_form_data()) {
        return error_answer(400, "The body must be multipart/form-data", "invalid_form");
      }
      form = read_form(reader);
      if (!form) {
        body = BodyRead::kBroken;
        // The library has set 413 when the body outgrew the limit.
        return response.status == 413 ? too_large("upload")
                                       : error_answer(400, "The multipart body is broken", "invalid_form");
      }
      body = BodyRead::kWhole;
      if (const std::string problem = form_problem(*form); !problem.empty()) {
        return error_answer(400, problem, "invalid_form");
      }
      return shared->engine.transcribe(*form, current_request::client_still_there());
    }();
    if (shared->recorder != nullptr) {
      shared->recorder->record("transcriptions", request, form ? &*form : nullptr, nullptr, answer.status);
    }
    send(request, response, reader, body, answer);
  });

  server.Post("/openai/v1/chat/completions", [shared, revoked](const httplib::Request& request, httplib::Response& response,
                                                      const httplib::ContentReader& reader) {
    BodyRead body = BodyRead::kUnread;
    std::optional<nlohmann::json> parsed;
    const ProxyAnswer answer = [&]() -> ProxyAnswer {
      if (auto refusal = token_refusal(request, shared->jwt_secret, revoked.get())) return std::move(*refusal);
      if (request.is_multipart_form_data()) return error_answer(400, "The body must be JSON", "invalid_json");
      const BodyText text = read_body_within(reader, kChatBodyLimit);
      if (!text.text) {
        body = BodyRead::kBroken;
        return text.too_large || response.status == 413 ? too_large("chat request")
                                                         : error_answer(400, "The body could not be read", "invalid_json");
      }
      body = BodyRead::kWhole;
      auto json = parse_json_within(*text.text, kChatNestingLimit);
      if (!json.ok()) return error_answer(400, json.error(), "invalid_json");
      parsed = std::move(json).value();
      if (const std::string problem = chat_request_problem(*parsed); !problem.empty()) {
        return error_answer(400, problem, "invalid_request");
      }
      return shared->engine.chat(*parsed);
    }();
    if (shared->recorder != nullptr) {
      shared->recorder->record("chat", request, nullptr, parsed ? &*parsed : nullptr, answer.status);
    }
    send(request, response, reader, body, answer);
  });
}

}  // namespace murmelo::server::proxy
