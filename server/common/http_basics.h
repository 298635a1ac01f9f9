#pragma once
// What every service does the same way around its routes: CORS with the preflight, JSON bodies for errors the
// library or the connection front raise themselves, body size limits (one per path where set), exceptions turned
// into 500s, and one log line per request.
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "common/origin_policy.h"

namespace murmelo::server {

// Builds the service's own error body for a status and a message.
using ErrorBody = std::function<nlohmann::json(int status, std::string_view message)>;

struct HttpBasics {
  OriginPolicy origins;
  std::size_t max_body_bytes;
  ErrorBody error_body;
  // Paths under this prefix serve local tools only: a request from a web page (one with an Origin header, or one
  // addressed to a name other than loopback's) gets 403 and no CORS header ever. Empty: no such paths.
  std::string local_tools_prefix;
  // Smaller limits for some paths (exact match), enforced before the body is read, or as it arrives when chunked.
  std::map<std::string, std::size_t, std::less<>> body_limits_by_path = {};
};

void install_http_basics(httplib::Server& server, HttpBasics basics);

void reply_json(httplib::Response& response, int status, const nlohmann::json& body);

// The credentials of an `Authorization: Bearer ...` header (scheme name in any letter case), or empty.
std::string bearer_token(const httplib::Request& request);

}  // namespace murmelo::server
