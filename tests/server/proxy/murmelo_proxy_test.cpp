// The real murmelo-proxy binary over HTTP on loopback: token checks, the script engine, bad input, CORS.
#include <cctype>
#include <fstream>

#include <gtest/gtest.h>

#include "common/crypto.h"
#include "support/proxy_fixture.h"
#include "support/sign_in.h"

namespace murmelo::server::testing {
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
  // Both endpoints get each credential, so the chat records number six, one for each case, and the
  // newest record is the final chat refusal.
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
  // The service is given jwt-secret in the test's directory, and the proxy has to check with that
  // same key for the token to pass.
  ServerProcess auth(
      MURMELO_AUTH_BINARY,
      {"--port", "0", "--state-dir", (dir / "state").string(), "--jwt-secret-file", (dir / "jwt-secret").string()},
      dir / "auth.log");
  const auto session = sign_in(auth, "both@example.com");
  start({"--engine", "script"});
  // Queued before the call, since the script engine answers 503 from an empty queue.
  queue({{"endpoint", "chat"}, {"body", {{"choices", nlohmann::json::array()}}}});
  EXPECT_EQ(chat(bearer(session.at("access_token").get<std::string>()))->status, 200);

  const auto listed = body_of(client->Get("/openai/v1/models", bearer(session.at("access_token").get<std::string>())));
  std::vector<std::string> ids;
  for (const auto& model : listed.at("data")) ids.push_back(model.at("id"));
  EXPECT_EQ(ids, (std::vector<std::string>{"murmelo-transcription", "murmelo-chat"})) << "chat is answered here";
}

TEST_F(ProxyTest, ScriptEngineAnswersInQueueOrderAndRecordsWhatWasSent) {
  start({"--engine", "script"});
  const nlohmann::json verbose = {
      {"text", "hello"},
      {"language", "en"},
      {"duration", 1.5},
      {"segments", {{{"avg_logprob", -0.2}, {"compression_ratio", 1.1}, {"no_speech_prob", 0.01}, {"text", "hello"}}}}};
  // One post may carry a list for both endpoints. The answers are counted and taken per endpoint,
  // so the transcription doesn't use up a chat answer.
  queue(nlohmann::json::array({{{"endpoint", "transcriptions"}, {"body", verbose}},
                               {{"endpoint", "chat"}, {"status", 503}, {"body", {{"error", "busy"}}}},
                               {{"endpoint", "chat"}, {"raw", "not json"}, {"content_type", "text/plain"}}}));
  EXPECT_EQ(body_of(client->Get("/__control/queue")), nlohmann::json({{"chat", 2}, {"transcriptions", 1}}));

  const std::string access_token = token();
  const auto transcribed = transcribe(bearer(access_token));
  EXPECT_EQ(transcribed->status, 200);
  EXPECT_EQ(body_of(transcribed), verbose);
  // This 503 is the queued one, with the raw answer still waiting behind it; the 503 further down
  // comes from the queue being empty.
  EXPECT_EQ(chat(bearer(access_token))->status, 503);
  const auto raw = chat(bearer(access_token));
  EXPECT_EQ(raw->body, "not json");
  EXPECT_EQ(raw->get_header_value("Content-Type"), "text/plain");
  EXPECT_EQ(chat(bearer(access_token))->status, 503) << "an empty queue answers 503";

  // Four calls were made, the upload first and then three chats, so index 0 is the upload and
  // index 1 the chat answered with the queued 503.
  const auto requests = recorded();
  ASSERT_EQ(requests.size(), 4u);
  const auto& upload = requests[0];
  EXPECT_EQ(upload.at("endpoint"), "transcriptions");
  EXPECT_EQ(upload.at("headers").at("authorization"), "Bearer sha256:" + sha256_hex(access_token).substr(0, 16))
      << "a token is kept only as a fingerprint a test can compute";
  // Searches the whole listing as text, so the token would be found in whatever field it was kept.
  EXPECT_EQ(client->Get("/__control/requests")->body.find(access_token), std::string::npos);
  // The file is recorded by its size of 2000 and has no value, while the text fields keep theirs:
  // "en" has size 2 and "verbose_json" 12.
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

TEST_F(ProxyTest, TheTokenIsCheckedBeforeTheBodyIsRead) {
  start({"--engine", "script"});
  // A stranger's body is never parsed: not even a nest of brackets that would cost gigabytes to build.
  const std::string nest(4 * 1024 * 1024, '[');
  // The requests are sent while the table is being built, in the order written, so the loop looks
  // at finished answers. None carries a token, and a 401 in place of a 400 shows that the token
  // check came before the parsing.
  const struct {
    const char* name;
    httplib::Result answer;
  } strangers[] = {
      {"chat that is not JSON", chat({}, "aaaa")},
      {"deeply nested chat", chat({}, nest)},
      {"upload that is not multipart", client->Post(kTranscriptions, nest, "application/octet-stream")},
      {"broken multipart", client->Post(kTranscriptions, "--x\r\n", "multipart/form-data; boundary=x")},
  };
  for (const auto& c : strangers) {
    ASSERT_TRUE(c.answer) << c.name;
    EXPECT_EQ(c.answer->status, 401) << c.name;
  }
  queue({{"endpoint", "chat"}, {"body", {{"ok", true}}}});
  EXPECT_EQ(chat(bearer(token()))->status, 200) << "the connection and the process carry on";
}

TEST_F(ProxyTest, ChatBodiesAreBoundedInSizeAndNesting) {
  start({"--engine", "script"});
  const httplib::Headers headers = bearer(token());
  nlohmann::json big = kChatRequest;
  // 1100 KiB is 1,126,400 bytes, just over the 1,048,576 of a megabyte, so the chat limit and not
  // the larger upload limit is what refuses it.
  big["messages"][1]["content"] = std::string(1100 * 1024, 'a');
  // One pass adds one pair of brackets, "1" to "[1]" to "[[1]]", so the array ends up 40 deep and
  // the object around it adds one more level.
  std::string nested = "1";
  for (int i = 0; i < 40; ++i) nested = "[" + nested + "]";
  const struct {
    const char* name;
    std::string body;
    int status;
    const char* says;
  } cases[] = {
      {"over a megabyte, far below the upload limit", big.dump(), 413, "too large"},
      {"nested 40 deep", R"({"messages":[{"role":"user","content":"x"}],"extra":)" + nested + "}", 400, "deeper"},
  };
  for (const auto& c : cases) {
    const auto answer = chat(headers, c.body);
    if (!answer && c.status == 413) continue;  // a refusal on the way: the connection closed before the 413
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->status, c.status) << c.name;
    EXPECT_NE(answer->body.find(c.says), std::string::npos) << c.name << ": " << answer->body;
  }
  // The nested body was sent last, so the newest chat record is its own.
  EXPECT_TRUE(recorded("?endpoint=chat").back().at("json").is_null()) << "a refused body is not kept";
}

TEST_F(ProxyTest, RecordsKeepOnlyPrefixesOfTheLatestRequests) {
  start({"--engine", "script"});
  auto form = page_form();
  // Part 1 is the language field. No answer is queued and the result is ignored, because the
  // request is recorded whatever the engine replies.
  form[1].content = std::string(200 * 1024, 'l');
  transcribe(bearer(token()), form);
  const auto kept = recorded().at(0).at("parts").at(1).at("value").get<std::string>();
  EXPECT_EQ(kept.size(), 64u * 1024) << "a long field is kept as its first 64 KiB";
  EXPECT_EQ(recorded().at(0).at("parts").at(1).at("size"), 200 * 1024) << "with its whole size";

  nlohmann::json long_chat = kChatRequest;
  long_chat["messages"][1]["content"] = std::string(100 * 1024, 'c');
  chat(bearer(token()), long_chat.dump());
  // A chat body over the bound is kept as an object with its first 65,536 bytes and its full size,
  // instead of the parsed JSON.
  const auto chat_record = recorded("?endpoint=chat").at(0).at("json");
  EXPECT_EQ(chat_record.at("prefix").get<std::string>().size(), 64u * 1024);
  EXPECT_EQ(chat_record.at("size"), long_chat.dump().size());

  // Without a token these get 401 yet still take a place in the record: with the two requests
  // above, 212 were made, and 12 have to go.
  for (int i = 0; i < 210; ++i) chat({});
  EXPECT_EQ(recorded().size(), 200u) << "only the latest requests are kept";
}

TEST_F(ProxyTest, RecordsHoldNoCredentialInClear) {
  start({"--engine", "script"});
  const std::string access_token = token();
  // The scheme word stays readable for the two authorization headers. The other headers are hashed
  // whole, as with "two words secret", where the first word belongs to the secret too.
  const struct {
    const char* header;
    std::string value;
    std::string kept;
  } cases[] = {
      {"Authorization", "Bearer " + access_token, "Bearer sha256:" + sha256_hex(access_token).substr(0, 16)},
      {"Proxy-Authorization", "Basic dXNlcjpwYXNz", "Basic sha256:" + sha256_hex("dXNlcjpwYXNz").substr(0, 16)},
      {"apikey", "sb_publishable_secret", "sha256:" + sha256_hex("sb_publishable_secret").substr(0, 16)},
      {"X-Api-Key", "sk-live-key", "sha256:" + sha256_hex("sk-live-key").substr(0, 16)},
      {"Cookie", "sid=cookie-secret", "sha256:" + sha256_hex("sid=cookie-secret").substr(0, 16)},
      {"X-Auth-Token", "two words secret", "sha256:" + sha256_hex("two words secret").substr(0, 16)},
  };
  httplib::Headers headers;
  for (const auto& c : cases) headers.emplace(c.header, c.value);
  chat(headers);
  const std::string listing = client->Get("/__control/requests")->body;
  const auto kept = recorded().at(0).at("headers");
  for (const auto& c : cases) {
    std::string name = c.header;
    // The record has its header names in lower case. The cast to unsigned char is needed because
    // std::tolower is undefined for a negative char.
    for (char& letter : name) letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    EXPECT_EQ(kept.value(name, ""), c.kept) << c.header;
    // Looks for the part after the first space: "Basic abc" gives "abc". Without a space find
    // returns npos, and npos + 1 wraps to 0, which takes the whole value.
    EXPECT_EQ(listing.find(c.value.substr(c.value.find(' ') + 1)), std::string::npos) << c.header;
  }
}

TEST_F(ProxyTest, RecordsAreBoundedHoweverManyPartsARequestHas) {
  start({"--engine", "script"});
  httplib::MultipartFormDataItems many = page_form();
  // resize keeps the form's own parts and fills up to 5000 with empty ones, so part 1 is still the
  // language, and 5000 - 64 = 4936 parts are counted but not kept.
  many.resize(5000, {"empty", "", "", ""});
  transcribe(bearer(token()), many);
  const auto record = recorded().at(0);
  EXPECT_EQ(record.at("parts").size(), 64u) << "the first parts";
  EXPECT_EQ(record.at("parts").at(1).at("value"), "en");
  EXPECT_EQ(record.at("parts_left_out"), 5000 - 64) << "and a count of the rest";

  // Sixty-four long fields make a record of 4 MiB: the records together stay within 16 MiB.
  httplib::MultipartFormDataItems long_fields;
  // A field of 70 KiB is cut to 64 KiB in the record, and 64 of those make 4 MiB. Six such
  // requests come to 24 MiB, so some must be dropped.
  for (int i = 0; i < 64; ++i) long_fields.push_back({"f" + std::to_string(i), std::string(70 * 1024, 'x'), "", ""});
  for (int i = 0; i < 6; ++i) transcribe(bearer(token()), long_fields);
  const auto listing = client->Get("/__control/requests");
  EXPECT_LE(listing->body.size(), 16u * 1024 * 1024);
  const auto requests = body_of(listing).at("requests");
  EXPECT_GE(requests.size(), 2u) << "the latest are kept";
  // Seven uploads were made since the start, so fewer than 7 shows that dropping took place, and
  // the last one must still have its 64 parts.
  EXPECT_LT(requests.size(), 7u) << "the oldest went first";
  EXPECT_EQ(requests.back().at("parts").size(), 64u);
}

TEST_F(ProxyTest, ControlEndpointServesLocalToolsButNoWebPage) {
  start({"--engine", "script"});
  // A browser sends a text/plain post without a preflight, so the refusal can't be left to the
  // preflight. Loopback origins, which the transcription endpoint allows, are refused here too.
  // The last case has no Origin header, so its foreign Host name is what must get it refused.
  const struct {
    const char* name;
    httplib::Result answer;
  } pages[] = {
      {"a cross-site simple post", client->Post("/__control/reset", {{"Origin", "https://evil.example"}}, "x",
                                                "text/plain")},
      {"a loopback page queuing", client->Post("/__control/queue", {{"Origin", "http://127.0.0.1:9999"}},
                                               R"({"endpoint":"chat"})", "text/plain")},
      {"a loopback page reading", client->Get("/__control/requests", {{"Origin", "http://localhost:5173"}})},
      {"a preflight", client->Options("/__control/queue", {{"Origin", "http://127.0.0.1:9999"},
                                                           {"Access-Control-Request-Method", "POST"}})},
      {"a name pointed at loopback", client->Get("/__control/requests", {{"Host", "rebound.example:80"}})},
  };
  for (const auto& c : pages) {
    ASSERT_TRUE(c.answer) << c.name;
    EXPECT_EQ(c.answer->status, 403) << c.name;
    // Without this header a browser keeps the answer from the page as well.
    EXPECT_FALSE(c.answer->has_header("Access-Control-Allow-Origin")) << c.name;
  }
  EXPECT_EQ(body_of(client->Get("/__control/queue")), nlohmann::json({{"chat", 0}, {"transcriptions", 0}}))
      << "nothing was queued, and a local tool is served";
}

TEST_F(ProxyTest, ControlEndpointRefusesBadScripts) {
  start({"--engine", "script"});
  // In the list the first entry is good and the second isn't, so the entries have to be checked
  // before the first is queued; the zero counts below show it.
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
      {"chat multipart", client->Post(kChat, multipart, page_form()), 400},
      {"chunked body without messages",
       client->Post(
           kChat, headers,
           [](std::size_t, httplib::DataSink& sink) {
             // Given a provider without a length, cpp-httplib sends the body chunked, and done()
             // marks its end. The "{}" is valid JSON, so the 400 is for the missing messages.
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
    // A browser asks this before a cross-origin post with an Authorization header, and the real
    // post follows only if the answer allows both the origin and that header.
    const auto preflight =
        client->Options(kTranscriptions, {{"Origin", origin},
                                          {"Access-Control-Request-Method", "POST"},
                                          {"Access-Control-Request-Headers", "authorization,content-type"}});
    EXPECT_EQ(preflight->status, 204) << origin;
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), origin);
    EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Headers").find("authorization"), std::string::npos);
  }
  // The 401 must carry the CORS header as well: without it the browser hides the answer, and the
  // page could not tell a refusal from a failed connection.
  const auto refused = client->Post(kChat, {{"Origin", "murmelo://app"}}, kChatRequest.dump(), "application/json");
  EXPECT_EQ(refused->status, 401);
  EXPECT_EQ(refused->get_header_value("Access-Control-Allow-Origin"), "murmelo://app");
  // An origin that isn't allowed still gets an HTTP answer, but the missing header keeps its page
  // from reading it.
  const auto foreign = client->Post(kChat, {{"Origin", "https://elsewhere.example"}}, "{}", "application/json");
  EXPECT_FALSE(foreign->has_header("Access-Control-Allow-Origin"));
}

TEST(ProxyStart, RefusesToStartWithoutWhatItsEngineNeeds) {
  murmelo::testing::TempDir dir;
  // The good key also serves as the upstream key file in the ftp case, so the URL scheme is the
  // one thing wrong there.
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
      // The test engine is in the test build only.
      {"--jwt-secret-file", secret, "--engine", "script"},
      {"--jwt-secret-file", secret, "--port", "70000"},
  };
  for (auto arguments : cases) {
    // Port 0 asks the system for a free port, so a case doesn't fail because of a taken one. The
    // 70000 case keeps its own value, which is above 65535, the highest port there is.
    if (std::find(arguments.begin(), arguments.end(), "--port") == arguments.end()) {
      arguments.insert(arguments.begin(), {"--port", "0"});
    }
    // A proxy that did start would let the constructor return, and the expectation would fail.
    EXPECT_THROW(ServerProcess(MURMELO_PROXY_BINARY, arguments, dir / "proxy.log", 5s), std::runtime_error)
        << arguments[1];
  }
}

}  // namespace
}  // namespace murmelo::server::testing
