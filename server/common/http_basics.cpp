#include "common/http_basics.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/log.h"
#include "common/current_request.h"

namespace murmelo::server {
namespace {

constexpr std::string_view kAllowedMethods = "GET, POST, OPTIONS";
constexpr std::string_view kAllowedHeaders =
    "authorization, content-type, apikey, x-client-info, x-supabase-api-version";

std::string_view message_for(int status) {
  switch (status) {
    case 400:
      return "The request could not be read";
    case 404:
      return "No such endpoint";
    case 405:
      return "Method not allowed";
    case 408:
      return "The request arrived too slowly";
    case 413:
      return "The request body is too large";
    case 431:
      return "The request headers are too large";
    default:
      return "The request failed";
  }
}

void add_cors_headers(const httplib::Request& request, httplib::Response& response, const OriginPolicy& origins) {
  const std::string origin = request.get_header_value("Origin");
  if (origin.empty() || !origins.allows(origin)) return;
  response.set_header("Access-Control-Allow-Origin", origin);
  response.set_header("Vary", "Origin");
}

// The path as the client sent it, without its query (which may carry tokens or codes) and not percent-decoded,
// so that the log shows what came and escapes every control byte in it.
std::string raw_path(const httplib::Request& request) {
  const std::string& target = request.target.empty() ? request.path : request.target;
  return target.substr(0, target.find('?'));
}

std::size_t body_limit_for(const HttpBasics& basics, const std::string& path) {
  const auto limit = basics.body_limits_by_path.find(path);
  return limit != basics.body_limits_by_path.end() ? limit->second : basics.max_body_bytes;
}

bool declares_more_than(const httplib::Request& request, std::size_t limit) {
  // The front has refused any Content-Length that is not a plain decimal number.
  return request.has_header("Content-Length") &&
         std::strtoull(request.get_header_value("Content-Length").c_str(), nullptr, 10) > limit;
}

// The request's body cannot be read, so the connection ends after the answer.
void refuse(httplib::Response& response, const HttpBasics& basics, int status, std::string_view message) {
  response.set_header("Connection", "close");
  reply_json(response, status, basics.error_body(status, message));
}

bool is_loopback_host(std::string_view host) {
  const auto port = host.rfind(':');
  if (port != std::string_view::npos && host.find(']', port) == std::string_view::npos) host = host.substr(0, port);
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

bool is_for_local_tools(const httplib::Request& request, const HttpBasics& basics) {
  return !basics.local_tools_prefix.empty() && request.path.rfind(basics.local_tools_prefix, 0) == 0;
}

}  // namespace

void reply_json(httplib::Response& response, int status, const nlohmann::json& body) {
  response.status = status;
  response.set_content(body.dump(), "application/json");
}

std::string bearer_token(const httplib::Request& request) {
  const std::string header = request.get_header_value("Authorization");
  constexpr std::string_view kScheme = "bearer ";
  if (header.size() <= kScheme.size()) return {};
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(header[i])) != kScheme[i]) return {};
  }
  return header.substr(kScheme.size());
}

void install_http_basics(httplib::Server& server, HttpBasics basics) {
  const auto shared = std::make_shared<HttpBasics>(std::move(basics));
  std::size_t largest = shared->max_body_bytes;
  for (const auto& [path, limit] : shared->body_limits_by_path) largest = std::max(largest, limit);
  server.set_payload_max_length(largest);

  // Without this a client asking to continue would be told to send a body that is then refused.
  // The library sends the response filled here for any status but 100 (and 417): it must be complete.
  server.set_expect_100_continue_handler([shared](const httplib::Request& request, httplib::Response& response) {
    if (const auto refusal = current_request::framing_refusal()) {
      refuse(response, *shared, refusal->status, refusal->message);
      return refusal->status;
    }
    if (declares_more_than(request, body_limit_for(*shared, request.path))) {
      refuse(response, *shared, 413, message_for(413));
      return 413;
    }
    return 100;
  });

  server.set_pre_routing_handler([shared](const httplib::Request& request, httplib::Response& response) {
    if (const auto refusal = current_request::framing_refusal()) {
      refuse(response, *shared, refusal->status, refusal->message);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (is_for_local_tools(request, *shared)) {
      // A page of any site could otherwise post here, or read here after pointing its own name at loopback.
      if (request.has_header("Origin") || !is_loopback_host(request.get_header_value("Host"))) {
        refuse(response, *shared, 403, "Only local tools may use this path, not web pages");
        return httplib::Server::HandlerResponse::Handled;
      }
    } else if (request.method == "OPTIONS") {
      const std::string origin = request.get_header_value("Origin");
      if (!origin.empty() && !shared->origins.allows(origin)) {
        reply_json(response, 403, shared->error_body(403, "Origin not allowed"));
        return httplib::Server::HandlerResponse::Handled;
      }
      response.status = 204;
      response.set_header("Access-Control-Allow-Methods", std::string(kAllowedMethods));
      response.set_header("Access-Control-Allow-Headers", std::string(kAllowedHeaders));
      response.set_header("Access-Control-Max-Age", "600");
      return httplib::Server::HandlerResponse::Handled;
    }
    const std::size_t limit = body_limit_for(*shared, request.path);
    current_request::limit_body(limit);
    if (declares_more_than(request, limit)) {
      refuse(response, *shared, 413, message_for(413));
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server.set_post_routing_handler([shared](const httplib::Request& request, httplib::Response& response) {
    if (!is_for_local_tools(request, *shared)) add_cors_headers(request, response, shared->origins);
    // A route that answered without reading the whole body leaves bytes that are not a request.
    if (current_request::body_unread() && !response.has_header("Connection")) {
      response.set_header("Connection", "close");
    }
  });

  // The library calls this for every status from 400 up, also for answers a route already filled.
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([shared](const httplib::Request&, httplib::Response& response) {
        // The front stopped reading (too slow, too large): the library and the route only saw a failed read.
        if (const int cut_off = current_request::cut_off_status(); cut_off != 0) {
          response.headers.erase("Connection");
          const std::string reason = current_request::cut_off_reason();
          refuse(response, *shared, cut_off, reason.empty() ? message_for(cut_off) : reason);
          return httplib::Server::HandlerResponse::Handled;
        }
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        reply_json(response, response.status, shared->error_body(response.status, message_for(response.status)));
        return httplib::Server::HandlerResponse::Handled;
      }));

  server.set_exception_handler(
      [shared](const httplib::Request& request, httplib::Response& response, const std::exception_ptr& error) {
        std::string what = "unknown exception";
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& exception) {
          what = exception.what();
        } catch (...) {
        }
        log_line("internal error on " + request.method + " " + raw_path(request) + ": " + what);
        reply_json(response, 500, shared->error_body(500, "Internal server error"));
      });

  server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
    log_line(request.method + " " + raw_path(request) + " " + std::to_string(response.status));
  });
}

}  // namespace murmelo::server
