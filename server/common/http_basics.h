#pragma once
// What every service does the same way around its routes: CORS with the preflight, JSON bodies for errors the
// library raises itself, a size limit, exceptions turned into 500s, and one log line per request.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "common/origin_policy.h"

namespace murmelo {

// Builds the service's own error body for a status and a message.
using ErrorBody = std::function<nlohmann::json(int status, std::string_view message)>;

struct HttpBasics {
  OriginPolicy origins;
  std::size_t max_body_bytes;
  ErrorBody error_body;
  // Paths under this prefix serve local tools only: a request from a web page (one with an Origin header, or one
  // addressed to a name other than loopback's) gets 403 and no CORS header ever. Empty: no such paths.
  std::string local_tools_prefix;
};

void install_http_basics(httplib::Server& server, HttpBasics basics);

void reply_json(httplib::Response& response, int status, const nlohmann::json& body);

// The credentials of an `Authorization: Bearer ...` header (scheme name in any letter case), or empty.
std::string bearer_token(const httplib::Request& request);

}  // namespace murmelo
