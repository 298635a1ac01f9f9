// The real murmelo-proxy binary over HTTP on loopback: token checks, the script engine, bad input, CORS.
#include <fstream>

#include <gtest/gtest.h>

#include "support/proxy_fixture.h"
#include "support/sign_in.h"

namespace murmelo::testing {
namespace {

TEST_F(ProxyTest, RefusesEveryRequestWithoutAGoodAccessToken) {
  start({"--engine", "script"});
  const struct {
    const char* name;
    httplib::Headers headers;
  } cases[] = {
      {"no authorization", {}},
      {"not a bearer token", {{"Authorization", "Basic dXNlcjpwYXNz"}}},
      {"malformed", bearer("not-a-jwt")},
      {"the publishable key", bearer(kPublishableKey)},
      {"signed with another secret", bearer(token(600, std::string(64, 'x')))},
      {"expired", bearer(token(-5))},
  };
  for (const auto& c : cases) {
    for (const auto& answer : {transcribe(c.headers), chat(c.headers)}) {
      ASSERT_TRUE(answer) << c.name;
      EXPECT_EQ(answer->status, 401) << c.name;
      EXPECT_FALSE(body_of(answer).at("error").at("message").get<std::string>().empty()) << c.name;
    }
  }
  EXPECT_EQ(recorded("?endpoint=chat").size(), std::size(cases)) << "refused requests are recorded with their status";
  EXPECT_EQ(recorded().back().at("status"), 401);
}

TEST_F(ProxyTest, AcceptsTheAccessTokenThatTheSignInServiceIssued) {
  ServerProcess auth(
      MURMELO_AUTH_BINARY,
      {"--port", "0", "--state-dir", (dir / "state").string(), "--jwt-secret-file", (dir / "jwt-secret").string()},
      dir / "auth.log");
  const auto session = sign_in(auth, "both@example.com");
  start({"--engine", "script"});
  queue({{"endpoint", "chat"}, {"body", {{"choices", nlohmann::json::array()}}}});
  EXPECT_EQ(chat(bearer(session.at("access_token").get<std::string>()))->status, 200);
}

TEST_F(ProxyTest, ScriptEngineAnswersInQueueOrderAndRecordsWhatWasSent) {
  start({"--engine", "script"});
  const nlohmann::json verbose = {
      {"text", "hello"},
      {"language", "en"},
      {"duration", 1.5},
      {"segments", {{{"avg_logprob", -0.2}, {"compression_ratio", 1.1}, {"no_speech_prob", 0.01}, {"text", "hello"}}}}};
  queue(nlohmann::json::array({{{"endpoint", "transcriptions"}, {"body", verbose}},
                               {{"endpoint", "chat"}, {"status", 503}, {"body", {{"error", "busy"}}}},
                               {{"endpoint", "chat"}, {"raw", "not json"}, {"content_type", "text/plain"}}}));
  EXPECT_EQ(body_of(client->Get("/__control/queue")), nlohmann::json({{"chat", 2}, {"transcriptions", 1}}));

  const std::string access_token = token();
  const auto transcribed = transcribe(bearer(access_token));
  EXPECT_EQ(transcribed->status, 200);
  EXPECT_EQ(body_of(transcribed), verbose);
  EXPECT_EQ(chat(bearer(access_token))->status, 503);
  const auto raw = chat(bearer(access_token));
  EXPECT_EQ(raw->body, "not json");
  EXPECT_EQ(raw->get_header_value("Content-Type"), "text/plain");
  EXPECT_EQ(chat(bearer(access_token))->status, 503) << "an empty queue answers 503";

  const auto requests = recorded();
  ASSERT_EQ(requests.size(), 4u);
  const auto& upload = requests[0];
  EXPECT_EQ(upload.at("endpoint"), "transcriptions");
  EXPECT_EQ(upload.at("headers").at("authorization"), "Bearer " + access_token);
  const nlohmann::json expected_parts = {
      {{"name", "file"}, {"filename", "audio.wav"}, {"content_type", "audio/wav"}, {"size", 2000}},
      {{"name", "language"}, {"filename", ""}, {"content_type", ""}, {"size", 2}, {"value", "en"}},
      {{"name", "model"}, {"filename", ""}, {"content_type", ""}, {"size", 22}, {"value", "whisper-large-v3-turbo"}},
      {{"name", "response_format"}, {"filename", ""}, {"content_type", ""}, {"size", 12}, {"value", "verbose_json"}}};
  EXPECT_EQ(upload.at("parts"), expected_parts);
  EXPECT_EQ(requests[1].at("json"), kChatRequest);
  EXPECT_EQ(requests[1].at("status"), 503);
  EXPECT_EQ(recorded("?endpoint=transcriptions").size(), 1u);

  ASSERT_EQ(client->Post("/__control/reset", "", "application/json")->status, 204);
  EXPECT_TRUE(recorded().empty());
  EXPECT_EQ(body_of(client->Get("/__control/queue")), nlohmann::json({{"chat", 0}, {"transcriptions", 0}}));
}

TEST_F(ProxyTest, ControlEndpointRefusesBadScripts) {
  start({"--engine", "script"});
  for (const char* bad :
       {R"({"endpoint":"images"})", R"({"endpoint":"chat","status":"200"})", R"({"endpoint":"chat","status":99})",
        R"({"endpoint":"chat","delay_ms":-1})", R"([{"endpoint":"chat"},{"endpoint":"nope"}])", "{"}) {
    EXPECT_EQ(client->Post("/__control/queue", bad, "application/json")->status, 400) << bad;
  }
  EXPECT_EQ(body_of(client->Get("/__control/queue")), nlohmann::json({{"chat", 0}, {"transcriptions", 0}}))
      << "a refused list queues nothing";
}

TEST_F(ProxyTest, BadInputGetsAClearErrorAndTheProcessCarriesOn) {
  start({"--engine", "script", "--max-body-bytes", "50000"});
  const httplib::Headers headers = bearer(token());
  const httplib::Headers multipart = {{"Authorization", "Bearer " + token()}};
  const struct {
    const char* name;
    httplib::Result answer;
    int status;
  } cases[] = {
      {"upload over the limit", transcribe(headers, page_form(std::string(60000, 'x'))), 413},
      {"chat body over the limit", chat(headers, std::string(60000, ' ')), 413},
      {"broken multipart",
       client->Post(kTranscriptions, multipart, "--nope\r\ngarbage", "multipart/form-data; boundary=xyz"), 400},
      {"not multipart", client->Post(kTranscriptions, headers, "file=1", "application/x-www-form-urlencoded"), 400},
      {"no file part", transcribe(headers, {{"language", "en", "", ""}}), 400},
      {"empty file", transcribe(headers, page_form("")), 400},
      {"chat not JSON", chat(headers, "{\"messages\": ["), 400},
      {"chat without messages", chat(headers, R"({"model":"m"})"), 400},
      {"chat with a message without role", chat(headers, R"({"messages":[{"content":"x"}]})"), 400},
      {"chunked body without messages",
       client->Post(
           kChat, headers,
           [](std::size_t, httplib::DataSink& sink) {
             sink.write("{}", 2);
             sink.done();
             return true;
           },
           "application/json"),
       400},
      {"no length and no body", client->Post(kChat, headers), 400},
  };
  for (const auto& c : cases) {
    // An over-long body is refused on its headers; a client still sending it may see the connection close before
    // it reads the 413, which is a refusal too.
    if (!c.answer && c.status == 413) continue;
    ASSERT_TRUE(c.answer) << c.name;
    EXPECT_EQ(c.answer->status, c.status) << c.name;
    EXPECT_TRUE(body_of(c.answer).contains("error")) << c.name << ": " << c.answer->body;
  }
  queue({{"endpoint", "chat"}, {"body", {{"ok", true}}}});
  EXPECT_EQ(chat(headers)->status, 200) << "still serving";
  EXPECT_EQ(proxy->stop(), 0) << "SIGTERM ends the proxy cleanly";
}

TEST_F(ProxyTest, CorsLetsThePageSendItsTokenAndReadRefusals) {
  start({"--engine", "script", "--allow-origin", "https://extra.example"});
  for (const char* origin : {"murmelo://app", "http://127.0.0.1:9999", "https://extra.example"}) {
    const auto preflight =
        client->Options(kTranscriptions, {{"Origin", origin},
                                          {"Access-Control-Request-Method", "POST"},
                                          {"Access-Control-Request-Headers", "authorization,content-type"}});
    EXPECT_EQ(preflight->status, 204) << origin;
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), origin);
    EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Headers").find("authorization"), std::string::npos);
  }
  const auto refused = client->Post(kChat, {{"Origin", "murmelo://app"}}, kChatRequest.dump(), "application/json");
  EXPECT_EQ(refused->status, 401);
  EXPECT_EQ(refused->get_header_value("Access-Control-Allow-Origin"), "murmelo://app");
  const auto foreign = client->Post(kChat, {{"Origin", "https://elsewhere.example"}}, "{}", "application/json");
  EXPECT_FALSE(foreign->has_header("Access-Control-Allow-Origin"));
}

TEST(ProxyStart, RefusesToStartWithoutWhatItsEngineNeeds) {
  TempDir dir;
  std::ofstream(dir / "jwt-secret") << kSecret;
  std::ofstream(dir / "short-secret") << "short";
  const std::string secret = (dir / "jwt-secret").string();
  const std::vector<std::vector<std::string>> cases = {
      {"--jwt-secret-file", (dir / "missing").string()},
      {"--jwt-secret-file", (dir / "short-secret").string()},
      {"--jwt-secret-file", secret, "--engine", "upstream"},
      {"--jwt-secret-file", secret, "--engine", "upstream", "--upstream-url", "ftp://x", "--upstream-key-file", secret},
      {"--jwt-secret-file", secret, "--engine", "upstream", "--upstream-url", "http://127.0.0.1:1",
       "--upstream-key-file", (dir / "missing").string()},
      {"--jwt-secret-file", secret, "--engine", "magic"},
      {"--jwt-secret-file", secret, "--port", "70000"},
  };
  for (auto arguments : cases) {
    if (std::find(arguments.begin(), arguments.end(), "--port") == arguments.end()) {
      arguments.insert(arguments.begin(), {"--port", "0"});
    }
    EXPECT_THROW(ServerProcess(MURMELO_PROXY_BINARY, arguments, dir / "proxy.log", 5s), std::runtime_error)
        << arguments[1];
  }
}

}  // namespace
}  // namespace murmelo::testing
