#include "proxy/proxy_answer.h"

namespace murmelo::proxy {
namespace {

std::string_view error_type(int status) {
  if (status == 401) return "authentication_error";
  if (status >= 500) return "server_error";
  return "invalid_request_error";
}

}  // namespace

nlohmann::json openai_error_body(int status, std::string_view message) {
  return {{"error", {{"code", nullptr}, {"message", message}, {"type", error_type(status)}}}};
}

ProxyAnswer json_answer(int status, const nlohmann::json& body) { return {status, body.dump(), "application/json"}; }

ProxyAnswer error_answer(int status, std::string_view message, std::string_view code) {
  nlohmann::json body = openai_error_body(status, message);
  body["error"]["code"] = code;
  return json_answer(status, body);
}

}  // namespace murmelo::proxy
