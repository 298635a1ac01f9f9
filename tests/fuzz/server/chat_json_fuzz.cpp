// The chat endpoint's JSON body, read as the route reads it (nesting bounded): any body is judged without a crash,
// and a body found well-formed has what the engines then read (a non-empty list of messages, each with a role).
#include "common/bounded_json.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "proxy/proxy_routes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parsed = murmelo::server::parse_json_within(murmelo::fuzz::as_text(data, size), 32);
  if (!parsed.ok()) return 0;
  const nlohmann::json& body = parsed.value();
  if (!murmelo::server::proxy::chat_request_problem(body).empty()) return 0;
  FUZZ_CHECK(body.is_object() && body.at("messages").is_array() && !body.at("messages").empty());
  for (const auto& message : body.at("messages")) FUZZ_CHECK(message.at("role").is_string());
  return 0;
}
