#include "auth/auth_routes.h"

#include <memory>

#include "common/crypto.h"
#include "common/http_basics.h"

namespace murmelo::auth {
namespace {

using JsonCall = Reply (AuthService::*)(const nlohmann::json&);

void send(httplib::Response& response, const Reply& reply) {
  if (reply.body.is_null()) {
    response.status = reply.status;
    return;
  }
  reply_json(response, reply.status, reply.body);
}

}  // namespace

nlohmann::json auth_error_body(int status, std::string_view message) {
  const std::string_view code = status == 401 ? "invalid_api_key" : status == 404 ? "not_found" : "invalid_request";
  return {{"error", code}, {"error_description", message}};
}

void add_auth_routes(httplib::Server& server, AuthService& service, std::string publishable_key) {
  const auto key = std::make_shared<const std::string>(std::move(publishable_key));
  const auto has_key = [key](const httplib::Request& request, httplib::Response& response) {
    if (equal_in_constant_time(request.get_header_value("apikey"), *key)) return true;
    send(response, {401, auth_error_body(401, "Invalid API key")});
    return false;
  };
  const auto json_route = [&service, has_key](JsonCall call) {
    return [&service, has_key, call](const httplib::Request& request, httplib::Response& response) {
      if (!has_key(request, response)) return;
      const auto body = nlohmann::json::parse(request.body, nullptr, false);
      if (body.is_discarded() || !body.is_object()) {
        send(response, {400, {{"error", "bad_json"}, {"error_description", "The request body must be a JSON object"}}});
        return;
      }
      send(response, (service.*call)(body));
    };
  };

  server.Post("/auth/v1/otp", json_route(&AuthService::send_code));
  server.Post("/auth/v1/verify", json_route(&AuthService::verify));
  const auto refresh = json_route(&AuthService::refresh);
  server.Post("/auth/v1/token", [refresh, has_key](const httplib::Request& request, httplib::Response& response) {
    if (!has_key(request, response)) return;
    if (request.get_param_value("grant_type") != "refresh_token") {
      send(response, {400,
                      {{"error", "unsupported_grant_type"},
                       {"error_description", "Only grant_type=refresh_token is supported"}}});
      return;
    }
    refresh(request, response);
  });
  server.Post("/auth/v1/logout", [&service, has_key](const httplib::Request& request, httplib::Response& response) {
    if (!has_key(request, response)) return;
    send(response, service.logout(bearer_token(request)));
  });
}

}  // namespace murmelo::auth
