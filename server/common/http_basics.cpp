#include "common/http_basics.h"

#include <cctype>
#include <memory>
#include <string>

#include "common/log.h"

namespace murmelo {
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
    case 411:
      return "A chunked body is not accepted: send a Content-Length";
    case 413:
      return "The request body is too large";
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
  server.set_payload_max_length(shared->max_body_bytes);

  server.set_pre_routing_handler([shared](const httplib::Request& request, httplib::Response& response) {
    if (is_for_local_tools(request, *shared)) {
      // A page of any site could otherwise post here, or read here after pointing its own name at loopback.
      if (request.has_header("Origin") || !is_loopback_host(request.get_header_value("Host"))) {
        response.set_header("Connection", "close");  // a body may follow, unread
        reply_json(response, 403, shared->error_body(403, "Only local tools may use this path, not web pages"));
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
    if (request.method == "POST" && !request.has_header("Content-Length")) {
      // A chunked body would escape the size limit: it must state its length.
      if (request.has_header("Transfer-Encoding")) {
        response.set_header("Connection", "close");
        reply_json(response, 411, shared->error_body(411, message_for(411)));
        return httplib::Server::HandlerResponse::Handled;
      }
      // HTTP says such a request has no body, but the library would wait for one until the client hangs up.
      const_cast<httplib::Request&>(request).set_header("Content-Length", "0");
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server.set_post_routing_handler([shared](const httplib::Request& request, httplib::Response& response) {
    if (!is_for_local_tools(request, *shared)) add_cors_headers(request, response, shared->origins);
  });

  // The library calls this for every status from 400 up, also for answers a route already filled.
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([shared](const httplib::Request&, httplib::Response& response) {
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
        log_line("internal error on " + request.method + " " + request.path + ": " + what);
        reply_json(response, 500, shared->error_body(500, "Internal server error"));
      });

  // The path only: query strings and bodies may carry tokens or codes.
  server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
    log_line(request.method + " " + request.path + " " + std::to_string(response.status));
  });
}

}  // namespace murmelo
