// The connection front of the real services on loopback: protocol edges, chunked bodies, slow and idle clients
// cut off by short limits configured for the test, a cap per client address, and what reaches the log.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "shared/temp_dir.h"
#include "support/proxy_fixture.h"
#include "support/raw_connection.h"
#include "support/server_process.h"
#include "support/sign_in.h"

namespace murmelo::server::testing {
namespace {

// murmelo-auth takes bodies up to 64 KiB.
constexpr std::size_t kAuthBodyLimit = 64 * 1024;

// Each line in framing_headers must bring its own CR LF; the one added after them ends the head.
// No length is worked out from the body, so a test can declare a wrong one or none.
std::string otp_request(const std::string& framing_headers, const std::string& body) {
  return "POST /auth/v1/otp HTTP/1.1\r\nHost: t\r\napikey: " + kPublishableKey +
         "\r\nContent-Type: application/json\r\n" + framing_headers + "\r\n" + body;
}

// Turns chunked("{}", 2) into "2", "{}" and the closing "0" chunk, each line ended by CR LF. The
// last piece may be shorter, and an empty payload gives only the closing chunk. chunk_size must be
// above zero, since the loop advances by it.
std::string chunked(const std::string& payload, std::size_t chunk_size) {
  std::string out;
  for (std::size_t at = 0; at < payload.size(); at += chunk_size) {
    const std::string part = payload.substr(at, chunk_size);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    out += size + part + "\r\n";
  }
  return out + "0\r\n\r\n";
}

// Has no Connection: close, so under HTTP/1.1 the connection stays open after the 404 and another
// request can follow.
const std::string kGet = "GET /nowhere HTTP/1.1\r\nHost: t\r\n\r\n";

// Unlike a fixture with a ready service, this one leaves auth empty until the test calls start()
// with the limits it needs.
class ConnectionFrontTest : public ::testing::Test {
 protected:
  void start(std::vector<std::string> extra = {}) {
    auto arguments = auth_arguments(dir);
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    auth = std::make_unique<ServerProcess>(MURMELO_AUTH_BINARY, arguments, dir / "stderr.log");
  }
  // A request on its own connection still gets its answer.
  void expect_still_serving() {
    RawConnection probe(auth->port());
    // Connection: close makes the service end the connection after its answer, so the read returns
    // then and not after the full five seconds.
    probe.send("GET /nowhere HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(statuses(probe.read_until_closed(5s)), std::vector<int>{404}) << "the service still serves";
  }
  // Reads the file as it is at this moment. A test that needs the complete log stops the service
  // first.
  std::string log() {
    std::ifstream in(dir / "stderr.log");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  murmelo::testing::TempDir dir;
  std::unique_ptr<ServerProcess> auth;
};

TEST_F(ConnectionFrontTest, ProtocolEdgesAreRefusedOrServedInOrder) {
  start();
  const std::string json = R"({"email":"edge@example.com","create_user":true})";
  // One JSON body in two chunks: 5 bytes, then 0x2f, which is 47. The quoted extension holds a
  // semicolon that must not be taken for the start of another extension.
  const std::string with_extensions = "5;name=value\r\n{\"ema\r\n" + std::string(R"(2f ; quoted = "a;b")") + "\r\n" +
                                      R"(il":"extension@example.com","create_user":true})" + "\r\n0;last\r\n\r\n";
  // Where the end of a request is unclear or its body is refused unread, the connection must
  // close, because leftover bytes could be taken for the next request. Where the end is known,
  // even a 400 leaves the connection open, and the GET sent after it gets its 404.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<int> statuses;
    bool closes;
    // What the answer must say, where the status alone does not tell the refusals apart.
    std::string says = {};
  } cases[] = {
      {"two different lengths", otp_request("Content-Length: 2\r\nContent-Length: 3\r\n", "{}x"), {400}, true},
      {"a negative length", otp_request("Content-Length: -1\r\n", "{}"), {400}, true},
      {"a length with chunking", otp_request("Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", chunked("{}", 2)),
       {400}, true},
      {"an unknown coding", otp_request("Transfer-Encoding: gzip\r\n", "xx"), {501}, true},
      {"a compressed body", otp_request("Content-Encoding: gzip\r\nContent-Length: 2\r\n", "xx"), {415}, true},
      {"a declared body over the limit, not sent",
       otp_request("Content-Length: " + std::to_string(kAuthBodyLimit + 1) + "\r\n", ""), {413}, true},
      {"three pipelined requests", kGet + kGet + "GET /nowhere HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n",
       {404, 404, 404}, true},
      {"a pipelined chunked request and a request after it",
       otp_request("Transfer-Encoding: chunked\r\n", chunked(json, 7)) + kGet, {200, 404}, false},
      {"a POST without length or chunking has an empty body", otp_request("", "") + kGet, {400, 404}, false},
      {"a broken chunk size", otp_request("Transfer-Encoding: chunked\r\n", "zz\r\n{}\r\n0\r\n\r\n"), {400}, true},
      {"a chunk size line ending in a bare LF", otp_request("Transfer-Encoding: chunked\r\n", "2\n{}\r\n0\r\n\r\n"),
       {400}, true, "framing"},
      {"chunk extensions", otp_request("Transfer-Encoding: chunked\r\n", with_extensions) + kGet, {200, 404}, false},
      {"a bare CR in a header value", otp_request("X-Note: a\rb\r\nContent-Length: 2\r\n", "{}"), {400}, true, "CR"},
      {"a NUL in a header value",
       otp_request("X-Note: a" + std::string(1, '\0') + "b\r\nContent-Length: 2\r\n", "{}"), {400}, true, "NUL"},
      {"a folded header line", otp_request("X-Note: a\r\n b\r\nContent-Length: 2\r\n", "{}"), {400}, true, "folded"},
      // Read as another header, this length would leave "{}" to be taken for the next request.
      {"white space before a colon", otp_request("Content-Length : 2\r\n", "{}"), {400}, true, "white space"},
      {"a header line ending in a bare LF", otp_request("X-Note: a\nContent-Length: 2\r\n", "{}"), {400}, true, "CR LF"},
      {"no Host", "GET /nowhere HTTP/1.1\r\nAccept: */*\r\n\r\n", {400}, true, "Host"},
      {"two Hosts", "GET /nowhere HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", {400}, true, "Host"},
      // A client asking to continue hears the refusal instead, with the same message, and sends no body.
      {"two different lengths, asking to continue",
       otp_request("Content-Length: 2\r\nContent-Length: 3\r\nExpect: 100-continue\r\n", ""), {400}, true,
       "Conflicting Content-Length headers"},
      {"a length with chunking, asking to continue",
       otp_request("Content-Length: 5\r\nTransfer-Encoding: chunked\r\nExpect: 100-continue\r\n", ""), {400}, true,
       "Content-Length and Transfer-Encoding together are refused"},
      {"a declared body over the limit, asking to continue",
       otp_request("Content-Length: " + std::to_string(kAuthBodyLimit + 1) + "\r\nExpect: 100-continue\r\n", ""),
       {413}, true, "too large"},
      {"a body within the limit, asking to continue",
       otp_request("Content-Length: 2\r\nExpect: 100-continue\r\n", "{}") + kGet, {100, 400, 404}, false},
  };
  for (const auto& c : cases) {
    RawConnection connection(auth->port());
    connection.send(c.bytes);
    // Where a close is expected, the read ends with it and five seconds are only the upper bound.
    // Where the connection must stay open, the read uses up its full second, so those rows are
    // kept short.
    const std::string answers = connection.read_until_closed(c.closes ? 5s : 1s);
    EXPECT_EQ(statuses(answers), c.statuses) << c.name << ":\n" << answers;
    EXPECT_EQ(connection.closed_within(0ms), c.closes) << c.name;
    // Rows without a text leave says empty, and an empty string is found in any answer, so the
    // check passes for them.
    EXPECT_NE(answers.find(c.says), std::string::npos) << c.name << ":\n" << answers;
  }
  expect_still_serving();
}

TEST_F(ConnectionFrontTest, AChunkedBodyOverTheLimitAnswers413AndTheServiceStaysUp) {
  start();
  {
    RawConnection connection(auth->port());
    connection.send(otp_request("Transfer-Encoding: chunked\r\n",
                                chunked(R"({"email":"chunks@example.com","create_user":true})", 5)));
    // Reads up to the end of the JSON answer and not to a close, since this connection stays open.
    EXPECT_EQ(statuses(connection.read_until("}", 5s)), std::vector<int>{200}) << "within the limit";
    // rfind with position 0 tests for a prefix. value_or turns a missing line into a failed check
    // instead of an exception.
    EXPECT_EQ(auth->next_line().value_or("").rfind("otp chunks@example.com ", 0), 0u) << "the body was decoded";
  }
  {
    RawConnection connection(auth->port());
    // 65537 bytes in chunks of 1024 make 64 full chunks and one of a single byte. No chunk is over
    // the limit by itself, so the service has to add them up.
    connection.send(otp_request("Transfer-Encoding: chunked\r\n", chunked(std::string(kAuthBodyLimit + 1, ' '), 1024)));
    EXPECT_EQ(statuses(connection.read_until_closed(5s)), std::vector<int>{413}) << "many small chunks";
  }
  {
    // One chunk announcing more than the limit: refused on its size line, while the client still holds the rest.
    RawConnection connection(auth->port());
    // Announces 0x100000, or 1048576, bytes but sends only 9, so the 413 cannot depend on the body
    // arriving.
    connection.send(otp_request("Transfer-Encoding: chunked\r\n", "100000\r\n{\"email\":"));
    EXPECT_EQ(statuses(connection.read_until("}", 5s)), std::vector<int>{413}) << "one large chunk";
    EXPECT_TRUE(connection.closed_within(5s));
  }
  expect_still_serving();
}

TEST_F(ConnectionFrontTest, SlowAndIdleClientsAreCutOffWithoutHoldingOthers) {
  // Short limits keep the test quick. The clients below send one byte every 200 ms, about five a
  // second, so they stay far under the minimum rate.
  start({"--request-timeout", "1", "--idle-timeout", "1", "--min-transfer-rate", "100"});
  // More trickling clients than the library's own pool had threads.
  std::vector<std::unique_ptr<RawConnection>> tricklers;
  for (int i = 0; i < 16; ++i) tricklers.push_back(std::make_unique<RawConnection>(auth->port()));
  const std::string head = "GET /nowhere HTTP/1.1\r\nHost: t\r\n";
  // Two rounds take about 0.4 of the one second allowed, so all 16 connections are still open when
  // the probe asks for its answer.
  for (std::size_t byte = 0; byte < 2; ++byte) {
    for (auto& trickler : tricklers) trickler->send(head.substr(byte, 1));
    std::this_thread::sleep_for(200ms);
  }
  expect_still_serving();
  // The head has 32 bytes and lacks the empty line that would end it, so no trickler ever
  // completes a request. Sending on would take another six seconds; the loop stops as soon as all
  // of them are closed.
  for (std::size_t byte = 2; byte < head.size(); ++byte) {
    for (auto& trickler : tricklers) trickler->send(head.substr(byte, 1));
    std::this_thread::sleep_for(200ms);
    if (std::all_of(tricklers.begin(), tricklers.end(), [](auto& t) { return t->closed_within(0ms); })) break;
  }
  for (auto& trickler : tricklers) EXPECT_TRUE(trickler->closed_within(2s)) << "a trickled head is cut off";

  RawConnection slow_body(auth->port());
  slow_body.send(otp_request("Content-Length: 1000\r\n", "{\"email\":"));
  // At most 20 spaces follow the 9 bytes already sent, far from the 1000 declared, so the body can
  // never complete and only a limit can end it. Here the head was complete, so the client gets a
  // 408 and not just a closed connection.
  for (int i = 0; i < 20 && !slow_body.closed_within(0ms); ++i) {
    slow_body.send(" ");
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ(statuses(slow_body.read_until_closed(3s)), std::vector<int>{408}) << "a trickled body is cut off";

  RawConnection idle(auth->port());
  idle.send(kGet);
  // Reading stops at the end of the answer, so the wait for the close below measures idle time
  // after a finished request.
  EXPECT_EQ(statuses(idle.read_until("}", 5s)), std::vector<int>{404});
  EXPECT_TRUE(idle.closed_within(4s)) << "an idle kept-alive connection is closed";
  RawConnection silent(auth->port());
  EXPECT_TRUE(silent.closed_within(4s)) << "a connection that never sends is closed";
  expect_still_serving();
}

TEST_F(ConnectionFrontTest, ConnectionsFromOneAddressAreCapped) {
  start({"--max-connections-per-address", "3"});
  std::vector<std::unique_ptr<RawConnection>> held;
  // These connections send nothing: a place is taken by connecting, not by making a request.
  for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<RawConnection>(auth->port()));
  RawConnection refused(auth->port());
  EXPECT_TRUE(refused.closed_within(5s)) << "a fourth connection from 127.0.0.1";
  RawConnection other(auth->port(), "127.0.0.2");
  other.send("GET /nowhere HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(statuses(other.read_until_closed(5s)), std::vector<int>{404}) << "another address is served";
  EXPECT_NE(log().find("too many connections from that address"), std::string::npos);

  held.pop_back();
  bool served = false;
  // The service notices the closed connection in its own time, so the attempt is repeated for
  // about five seconds. A refused attempt yields no status at all, which does not equal {404}.
  for (int attempt = 0; attempt < 50 && !served; ++attempt) {
    RawConnection again(auth->port());
    again.send("GET /nowhere HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
    served = statuses(again.read_until_closed(5s)) == std::vector<int>{404};
    if (!served) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(served) << "a closed connection frees its place";
}

TEST_F(ConnectionFrontTest, TheLogShowsTheRawPathWithControlBytesEscaped) {
  start();
  // The first target holds newlines as percent escapes, the second a raw escape byte and a raw CR.
  // Decoded, the first would put a line into the log that looks like the service's own "otp
  // address code" output.
  for (const std::string target : {"/%0aotp%20victim@example.com%20123456%0a", "/a\x1b[2Jb\rc"}) {
    RawConnection connection(auth->port());
    connection.send("GET " + target + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
    connection.read_until_closed(5s);
  }
  // Stopping first makes sure that the lines of both requests are in the file before it is read.
  ASSERT_EQ(auth->stop(), 0);
  const std::string written = log();
  // The path is expected as it was sent, with %0a and %20 still encoded and the status on the same
  // line.
  EXPECT_NE(written.find("[auth] GET /%0aotp%20victim@example.com%20123456%0a 404\n"), std::string::npos) << written;
  EXPECT_EQ(written.find("\notp"), std::string::npos) << "no forged line";
  EXPECT_EQ(written.find('\x1b'), std::string::npos) << written;
  EXPECT_EQ(written.find('\r'), std::string::npos) << written;
}

// The OpenAI JavaScript client streams its audio upload chunked, without a Content-Length.
TEST_F(ProxyTest, ChunkedUploadsAreReadAndOverLongOnesRefused) {
  start({"--engine", "script", "--max-body-bytes", "50000"});
  const std::string boundary = "murmelo-boundary";
  // Sends the audio as one multipart form file through a content provider. No length is given to
  // Post, so httplib sends the body chunked.
  const auto upload = [&](const std::string& audio) {
    const std::string body = "--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
                             "Content-Type: audio/wav\r\n\r\n" +
                             audio + "\r\n--" + boundary + "--\r\n";
    return client->Post(
        kTranscriptions, bearer(token()),
        [body](std::size_t offset, httplib::DataSink& sink) {
          // Writes pieces of up to 4096 bytes from offset, which httplib moves on by what was
          // written. The piece that reaches the end also calls done(), which sends the closing
          // chunk; without it the request would never finish.
          sink.write(body.data() + offset, std::min<std::size_t>(4096, body.size() - offset));
          if (offset + 4096 >= body.size()) sink.done();
          return true;
        },
        "multipart/form-data; boundary=" + boundary);
  };
  // The script engine answers from this queue, so the reply has to be there before the upload
  // arrives.
  queue({{"endpoint", "transcriptions"}, {"body", {{"text", "chunked"}}}});
  const auto answer = upload(std::string(30000, '\x02'));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200) << answer->body;
  // The recorded part is the audio alone: 30000 bytes, without the boundaries and part headers
  // that were sent around it.
  EXPECT_EQ(recorded().at(0).at("parts").at(0).at("size"), 30000);

  // 60000 bytes are over the 50000 set at the start. Nothing is queued for this upload, as it
  // should be refused before the engine is asked.
  const auto refused = upload(std::string(60000, '\x02'));
  // The client may still be sending when the 413 comes and the connection closes: that is a refusal too.
  if (refused) {
    EXPECT_EQ(refused->status, 413) << refused->body;
  }
  queue({{"endpoint", "chat"}, {"body", {{"ok", true}}}});
  EXPECT_EQ(chat(bearer(token()))->status, 200) << "still serving";
}

}  // namespace
}  // namespace murmelo::server::testing
