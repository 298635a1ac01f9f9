#include "proxy/proxy_answer.h"

namespace murmelo::server::proxy {
namespace {

std::string_view error_type(int status) {
  if (status == 401) return "authentication_error";
  if (status >= 500) return "server_error";
  return "invalid_request_error";
}

constexpr std::size_t kLongestQuote = 40;

}  // namespace

std::string quoted_briefly(std::string_view value) {
  if (value.size() <= kLongestQuote) return "'" + std::string(value) + "'";
  // Cut on a character boundary so that the message stays valid UTF-8.
  std::size_t cut = kLongestQuote;
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
  return "'" + std::string(value.substr(0, cut)) + "…' (" + std::to_string(value.size()) + " bytes)";
}

nlohmann::json openai_error_body(int status, std::string_view message) {
  return {{"error", {{"code", nullptr}, {"message", message}, {"type", error_type(status)}}}};
}

ProxyAnswer json_answer(int status, const nlohmann::json& body) {
  // A client's text that is not valid UTF-8 (a form field, say) must not turn an answer into an exception.
  return {status, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json"};
}

ProxyAnswer error_answer(int status, std::string_view message, std::string_view code) {
  nlohmann::json body = openai_error_body(status, message);
  body["error"]["code"] = code;
  return json_answer(status, body);
}

}  // namespace murmelo::server::proxy
