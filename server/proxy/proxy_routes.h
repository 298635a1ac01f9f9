#pragma once
// The proxy's OpenAI-compatible endpoints: read the request, check the caller's access token, let the engine
// answer (the model list says what it can).
#include <memory>
#include <string>

#include <httplib.h>

#include "common/revoked_sessions.h"
#include "proxy/engine.h"
#include "proxy/request_recorder.h"

namespace murmelo::server::proxy {

struct ProxyRoutes {
  Engine& engine;
  std::string jwt_secret;
  RequestRecorder* recorder = nullptr;  // set by an engine that keeps every request with the status it got
  // The sign-in service's signed-out sessions, whose tokens are refused; none: nothing is checked.
  std::shared_ptr<SignOutList> sign_outs = nullptr;
};

void add_proxy_routes(httplib::Server& server, ProxyRoutes routes);

// The entries of the model list: the chat one only where a language model answers chat requests.
inline constexpr std::string_view kTranscriptionModelEntry = "murmelo-transcription";
inline constexpr std::string_view kChatModelEntry = "murmelo-chat";

// Why a chat request cannot be answered, or empty when it is well-formed.
std::string chat_request_problem(const nlohmann::json& request);

}  // namespace murmelo::server::proxy
