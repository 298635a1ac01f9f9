/*
 * Runs JSON requests through answer_bridge_request into a handler and checks the reply text that
 * comes out, either an "ok" value or an "error" with code and message. The handler gets an Answer
 * to call, at once or later, and the reply goes out when it does. The last test covers the
 * envelope around that text: parse_web_message unwraps a request, and web_message_reply wraps the
 * answer with the same id.
 */
#include "core/bridge_protocol.h"

#include <gtest/gtest.h>

#include "core/web_message_transport.h"

namespace murmelo {
namespace {

// Filled by the handler of recording(), which holds it by reference, so it has to outlive that
// handler.
struct Seen {
  BridgeCall kind = BridgeCall::kCommand;
  std::string name;
  nlohmann::json args;
};

// Echoes what it was asked; the command "fail" fails with its own text, "refuse" with a failure of a kind.
BridgeHandler recording(Seen& seen) {
  // Each failing branch returns right after its answer, so a request is answered only once. The
  // call is recorded before answering, so the tests can inspect it whatever the outcome.
  return [&seen](BridgeCall kind, std::string_view name, const nlohmann::json& args, Answer answer) {
    seen = {kind, std::string(name), args};
    if (name == "fail") return answer(fail("the microphone is busy"));
    if (name == "refuse") return answer(fail("microphone-refused", "microphone access refused: Access denied"));
    answer(nlohmann::json{{"echo", args}});
  };
}

// The reply of a request whose handler answers before returning.
std::string reply_now(const BridgeHandler& handler, std::string_view request) {
  std::optional<std::string> reply;
  // The callback writes to a local by reference, so a handler that keeps its Answer for later must
  // not be used here. The "null" fallback keeps the caller's parse valid after a missing reply has
  // been reported.
  answer_bridge_request(handler, request, [&reply](std::string text) { reply = std::move(text); });
  EXPECT_TRUE(reply) << request;
  return reply.value_or("null");
}

TEST(BridgeProtocol, RequestsReachTheHandlerAndItsAnswerComesBack) {
  Seen seen;
  const auto handler = recording(seen);
  EXPECT_EQ(nlohmann::json::parse(reply_now(
                handler, R"({"kind":"command","name":"save_settings","args":{"language":"de"}})")),
            (nlohmann::json{{"ok", {{"echo", {{"language", "de"}}}}}}));
  EXPECT_EQ(seen.kind, BridgeCall::kCommand);
  EXPECT_EQ(seen.name, "save_settings");

  // A request without "args" is valid, and the handler sees an empty object rather than null.
  EXPECT_EQ(nlohmann::json::parse(reply_now(handler, R"({"kind":"window","name":"hide"})")),
            (nlohmann::json{{"ok", {{"echo", nlohmann::json::object()}}}}));
  EXPECT_EQ(seen.kind, BridgeCall::kWindow);
}

nlohmann::json error_answer(const char* code, const char* message) {
  return {{"error", {{"code", code}, {"message", message}}}};
}

TEST(BridgeProtocol, AJobsReplyGoesOutWhenTheJobAnswers) {
  Answer later;
  const BridgeHandler handler = [&later](BridgeCall, std::string_view, const nlohmann::json&, Answer answer) {
    // Moving the Answer out keeps it callable after answer_bridge_request has returned, which is
    // how a long job replies.
    later = std::move(answer);
  };
  std::vector<std::string> replies;
  answer_bridge_request(handler, R"({"kind":"command","name":"paste_text"})",
                        [&replies](std::string text) { replies.push_back(std::move(text)); });
  EXPECT_TRUE(replies.empty());
  later(fail("clipboard set: busy"));
  ASSERT_EQ(replies.size(), 1u);
  // A failure made from a text alone goes out under the code "failed".
  EXPECT_EQ(nlohmann::json::parse(replies[0]), error_answer("failed", "clipboard set: busy"));
}

TEST(BridgeProtocol, EveryFailureIsAnErrorAnswerWithItsKindAndText) {
  Seen seen;
  const auto handler = recording(seen);
  const struct {
    const char* request;
    const char* code;
    const char* message;
  } cases[] = {
      {R"({"kind":"command","name":"fail"})", "failed", "the microphone is busy"},
      {R"({"kind":"command","name":"refuse"})", "microphone-refused", "microphone access refused: Access denied"},
      {"not json", "bad-request", "bridge: malformed request"},
      {R"(["command","x"])", "bad-request", "bridge: malformed request"},
      {R"({"kind":"command"})", "bad-request", "bridge: malformed request"},
      {R"({"kind":"command","name":7})", "bad-request", "bridge: malformed request"},
      {R"({"kind":"shell","name":"x"})", "bad-request", "bridge: unknown request kind 'shell'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nlohmann::json::parse(reply_now(handler, c.request)), error_answer(c.code, c.message)) << c.request;
  }
  // Without a handler the request still gets an answer, so the page is not left waiting for one.
  EXPECT_EQ(nlohmann::json::parse(reply_now(nullptr, R"({"kind":"command","name":"x"})")),
            error_answer("bad-request", "bridge: the host is not ready"));
}

TEST(BridgeProtocol, InvalidUtf8InAnAnswerOrEventIsReplacedNotThrown) {
  const BridgeHandler handler = [](BridgeCall, std::string_view, const nlohmann::json&, Answer answer) {
    // The byte C3 opens a two-byte UTF-8 sequence that never ends. The JSON library throws on such
    // text by default when writing it out, so the bridge has to replace it with U+FFFD, the bytes
    // EF BF BD.
    answer(nlohmann::json("caf\xC3"));
  };
  const auto reply = nlohmann::json::parse(reply_now(handler, R"({"kind":"command","name":"x"})"));
  EXPECT_EQ(reply["ok"], "caf\xEF\xBF\xBD");
  const std::string script = bridge_event_script("insert-text", nlohmann::json{{"text", "a\xFF"}});
  EXPECT_NE(script.find("(\"insert-text\", {\"text\":\"a\xEF\xBF\xBD\"});"), std::string::npos) << script;
}

TEST(WebMessageTransport, EnvelopesAreReadAndRepliesCarryTheirId) {
  const auto request = parse_web_message(R"({"channel":"murmelo","id":41,"message":"{\"kind\":\"window\"}"})");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->channel, kBridgeChannel);
  EXPECT_EQ(request->id, 41);
  // The message is itself JSON held in a string: one level of escaping is removed here and the
  // inner text stays unparsed. The reply puts its answer in a string in the same way.
  EXPECT_EQ(request->message, R"({"kind":"window"})");
  EXPECT_EQ(nlohmann::json::parse(web_message_reply(request->id, R"({"ok":null})")),
            (nlohmann::json{{"id", 41}, {"answer", R"({"ok":null})"}}));

  const auto sink = parse_web_message(R"({"channel":"probe","message":"hello"})");
  ASSERT_TRUE(sink);
  EXPECT_EQ(sink->channel, "probe");
  // An envelope without an id is accepted and its id reads as null.
  EXPECT_TRUE(sink->id.is_null());

  // Empty text, a non-object, a missing or non-text channel and a message that is an object are
  // all refused.
  for (const char* bad : {"", "[]", R"({"id":1})", R"({"channel":3})", R"({"channel":"murmelo","message":{}})"})
    EXPECT_FALSE(parse_web_message(bad)) << bad;
}

}  // namespace
}  // namespace murmelo
