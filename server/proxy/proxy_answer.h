#pragma once
// What an engine answers the proxy's client: a status with a body and its type, and the OpenAI-style error body.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace murmelo::server::proxy {

struct ProxyAnswer {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

nlohmann::json openai_error_body(int status, std::string_view message);
ProxyAnswer json_answer(int status, const nlohmann::json& body);
ProxyAnswer error_answer(int status, std::string_view message, std::string_view code);

// A client's value for an error message, in quotes: a long one is cut, so that an answer never echoes large input.
std::string quoted_briefly(std::string_view value);

}  // namespace murmelo::server::proxy
