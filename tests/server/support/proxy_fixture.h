#pragma once
// A murmelo-proxy started by the test with a known JWT secret, and the requests the page makes.
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "common/jwt.h"
#include "common/unix_clock.h"
#include "shared/temp_dir.h"
#include "support/server_process.h"

namespace murmelo::server::testing {

inline const std::string kSecret = std::string(32, 'a') + std::string(32, 'b');
inline constexpr const char* kTranscriptions = "/openai/v1/audio/transcriptions";
inline constexpr const char* kChat = "/openai/v1/chat/completions";

// An access token as murmelo-auth signs them.
inline std::string token(std::int64_t lifetime = 600, const std::string& secret = kSecret,
                         const std::string& session_id = "session-1") {
  return jwt::sign_hs256({{"aud", "authenticated"},
                          {"email", "p@example.com"},
                          {"exp", unix_now() + lifetime},
                          {"iat", unix_now()},
                          {"role", "authenticated"},
                          {"session_id", session_id},
                          {"sub", "user-1"}},
                         secret);
}

inline httplib::Headers bearer(const std::string& access_token) {
  return {{"Authorization", "Bearer " + access_token}};
}

// The parts in the order the page sends them.
inline httplib::MultipartFormDataItems page_form(const std::string& audio = std::string(2000, '\x01')) {
  return {{"file", audio, "audio.wav", "audio/wav"},
          {"language", "en", "", ""},
          {"model", "whisper-large-v3-turbo", "", ""},
          {"response_format", "verbose_json", "", ""}};
}

inline const nlohmann::json kChatRequest = {
    {"messages", {{{"role", "system"}, {"content", "rules"}}, {{"role", "user"}, {"content", "hello"}}}},
    {"max_tokens", 1024},
    {"temperature", 0.3}};

inline nlohmann::json body_of(const httplib::Result& result) {
  return nlohmann::json::parse(result->body, nullptr, false);
}

class ProxyTest : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(dir / "jwt-secret") << kSecret; }

  void start(std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"--port", "0", "--jwt-secret-file", (dir / "jwt-secret").string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    // The script engine is in the proxy's test build only; every other engine is tested in the shipped program.
    const bool scripted = std::find(extra.begin(), extra.end(), "script") != extra.end();
    proxy = std::make_unique<ServerProcess>(scripted ? MURMELO_PROXY_TEST_BINARY : MURMELO_PROXY_BINARY, arguments,
                                            dir / "proxy.log");
    client = std::make_unique<httplib::Client>(proxy->base_url());
    // Offline recognition on a busy two-core machine can take longer than the library's default of 5 s.
    client->set_read_timeout(60);
  }
  httplib::Result transcribe(const httplib::Headers& headers,
                             const httplib::MultipartFormDataItems& form = page_form()) {
    return client->Post(kTranscriptions, headers, form);
  }
  httplib::Result chat(const httplib::Headers& headers, const std::string& body = kChatRequest.dump()) {
    return client->Post(kChat, headers, body, "application/json");
  }
  void queue(const nlohmann::json& answers) {
    ASSERT_EQ(client->Post("/__control/queue", answers.dump(), "application/json")->status, 204);
  }
  nlohmann::json recorded(const std::string& query = "") {
    return body_of(client->Get("/__control/requests" + query)).at("requests");
  }

  murmelo::testing::TempDir dir;
  std::unique_ptr<ServerProcess> proxy;
  std::unique_ptr<httplib::Client> client;
};

}  // namespace murmelo::server::testing
