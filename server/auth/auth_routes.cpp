#include "auth/auth_routes.h"

#include <memory>

#include "common/bounded_json.h"
#include "common/crypto.h"
#include "common/http_basics.h"

namespace murmelo::server::auth {
namespace {

using JsonCall = Reply (AuthService::*)(const nlohmann::json&, const std::string& client);

// The requests hold flat objects (the official client's `data` may nest a little): anything deeper is refused
// before the parser builds it.
constexpr int kNestingLimit = 16;

void send(httplib::Response& response, const Reply& reply) {
  if (reply.body.is_null()) {
    response.status = reply.status;
    return;
  }
  reply_json(response, reply.status, reply.body);
}

// The request's JSON object, or the refusal already sent.
std::optional<nlohmann::json> json_body(const httplib::Request& request, httplib::Response& response) {
  auto body = parse_json_within(request.body, kNestingLimit);
  if (body.ok() && body.value().is_object()) return std::move(body).value();
  send(response, {400, auth_error_body("bad_json", body.ok() ? "The request body must be a JSON object" : body.error())});
  return std::nullopt;
}

}  // namespace

nlohmann::json http_error_body(int status, std::string_view message) {
  return auth_error_body(status == 401 ? "invalid_api_key" : status == 404 ? "not_found" : "invalid_request", message);
}

void add_auth_routes(httplib::Server& server, AuthService& service, std::string publishable_key) {
  const auto key = std::make_shared<const std::string>(std::move(publishable_key));
  const auto has_key = [key](const httplib::Request& request, httplib::Response& response) {
    if (equal_in_constant_time(request.get_header_value("apikey"), *key)) return true;
    send(response, {401, http_error_body(401, "Invalid API key")});
    return false;
  };
  // Members and query parameters the official clients add (data, gotrue_meta_security, code_challenge,
  // redirect_to) are accepted and ignored: this service mails codes only, never links.
  const auto client_route = [&service, has_key](JsonCall call) {
    return [&service, has_key, call](const httplib::Request& request, httplib::Response& response) {
      if (!has_key(request, response)) return;
      if (const auto body = json_body(request, response)) send(response, (service.*call)(*body, request.remote_addr));
    };
  };

  server.Post("/auth/v1/otp", client_route(&AuthService::send_code));
  server.Post("/auth/v1/verify", client_route(&AuthService::verify));
  server.Post("/auth/v1/token", [&service, has_key](const httplib::Request& request, httplib::Response& response) {
    if (!has_key(request, response)) return;
    if (request.get_param_value("grant_type") != "refresh_token") {
      send(response, {400, auth_error_body("unsupported_grant_type", "Only grant_type=refresh_token is supported")});
      return;
    }
    if (const auto body = json_body(request, response)) send(response, service.refresh(*body));
  });
  server.Post("/auth/v1/logout", [&service, has_key](const httplib::Request& request, httplib::Response& response) {
    if (!has_key(request, response)) return;
    send(response, service.logout(bearer_token(request), request.get_param_value("scope")));
  });
  server.Get("/auth/v1/user", [&service, has_key](const httplib::Request& request, httplib::Response& response) {
    if (!has_key(request, response)) return;
    send(response, service.user(bearer_token(request)));
  });
}

}  // namespace murmelo::server::auth
