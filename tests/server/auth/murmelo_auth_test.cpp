// The real murmelo-auth binary over HTTP on loopback.
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "common/jwt.h"
#include "shared/temp_dir.h"
#include "support/postgres_server.h"
#include "support/server_process.h"
#include "support/sign_in.h"

namespace murmelo::server::testing {
namespace {

using murmelo::testing::read_file;

// Each test gets its own directory and its own service process, so codes, sessions and rate counts
// from one test never reach another. The helpers read the address from auth at each call, which is
// why they keep working after a test has replaced the process with a restarted one.
class MurmeloAuthTest : public ::testing::Test {
 protected:
  // Extra options go after the standard ones. Each call uses the same dir, so a second start finds
  // the secret and the state that the first one left.
  std::unique_ptr<ServerProcess> start(std::vector<std::string> extra = {}) {
    auto arguments = auth_arguments(dir);
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return std::make_unique<ServerProcess>(MURMELO_AUTH_BINARY, arguments, dir / "stderr.log");
  }
  // The publishable key goes along unless the caller passes headers of its own; an explicit empty
  // set sends the request without a key.
  httplib::Result post(const std::string& path, const nlohmann::json& body, httplib::Headers headers = key_headers()) {
    httplib::Client client(auth->base_url());
    return post_json(client, path, body, std::move(headers));
  }
  httplib::Result logout(const std::string& access_token) {
    httplib::Client client(auth->base_url());
    httplib::Headers headers = key_headers();
    headers.emplace("Authorization", "Bearer " + access_token);
    return client.Post("/auth/v1/logout", headers, "", "application/json");
  }
  // Takes any JSON object with a refresh_token field, so both the result of sign_in and a parsed
  // renewal answer can be passed.
  httplib::Result refresh(const nlohmann::json& session) {
    return post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", session.at("refresh_token")}});
  }

  // Must stay declared before auth: members are initialised in this order and start() already
  // builds its arguments from dir. Destruction runs the other way, so the process object goes
  // before its directory.
  murmelo::testing::TempDir dir;
  std::unique_ptr<ServerProcess> auth = start();
};

TEST_F(MurmeloAuthTest, WholeSignInCycleWithRotationAndLogout) {
  const nlohmann::json session = sign_in(*auth, "user@example.com");
  for (const char* field : {"access_token", "refresh_token", "expires_in", "expires_at", "token_type", "user"}) {
    EXPECT_TRUE(session.contains(field)) << field;
  }
  const std::string secret = read_file(dir / "jwt-secret");
  // Verified as of ten seconds before expires_at instead of the current time, so the result does
  // not depend on how long the test has been running.
  const auto claims = jwt::verify_hs256(session.at("access_token").get<std::string>(), secret,
                                        session.at("expires_at").get<std::int64_t>() - 10);
  ASSERT_TRUE(claims.ok()) << claims.error();
  EXPECT_EQ(claims.value().at("email"), "user@example.com");

  // The old session object is left as it is, so that its already used refresh token can be sent
  // once more below.
  const auto renewed = refresh(session);
  ASSERT_EQ(renewed->status, 200) << renewed->body;
  const auto next = nlohmann::json::parse(renewed->body);
  const auto repeated = refresh(session);
  ASSERT_EQ(repeated->status, 200) << "a renewal repeated at once (a lost answer) is not a sign-out";
  EXPECT_EQ(nlohmann::json::parse(repeated->body).at("refresh_token"), next.at("refresh_token"))
      << "it gets the same new pair, not a second one";

  // Logs out with the renewed access token, then tries the refresh token from that same renewal,
  // so both belong to one session.
  EXPECT_EQ(logout(next.at("access_token").get<std::string>())->status, 204);
  EXPECT_EQ(refresh(next)->status, 400) << "logout revokes the session's refresh token";
}

TEST_F(MurmeloAuthTest, CodeGoesToStandardOutputAndTheMailDrop) {
  ASSERT_EQ(post("/auth/v1/otp", {{"email", "Mail@Example.com"}})->status, 200);
  const auto line = auth->next_line();
  ASSERT_TRUE(line.has_value());
  // Comparing the whole file also shows that the request wrote one message and nothing else.
  EXPECT_EQ(read_file(dir / "mail"), *line + "\n");
  EXPECT_EQ(line->substr(0, 21), "otp mail@example.com ");
  EXPECT_EQ(line->size(), 27u);
}

TEST_F(MurmeloAuthTest, RefusesWithTheStatusesThePageReadsAsJson) {
  ASSERT_EQ(post("/auth/v1/otp", {{"email", "r@example.com"}})->status, 200);
  const std::string code = auth->next_line().value().substr(18);
  // Picks a second value when the real code happens to be 111111, so wrong can never match it.
  const std::string wrong = code == "111111" ? "222222" : "111111";
  const httplib::Headers wrong_key = {{"apikey", "sb_publishable_not_the_right_one"}};
  const struct {
    const char* name;
    std::string path;
    nlohmann::json body;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"otp without key", "/auth/v1/otp", {{"email", "r@example.com"}}, {}, 401},
      {"otp with wrong key", "/auth/v1/otp", {{"email", "r@example.com"}}, wrong_key, 401},
      {"verify without key",
       "/auth/v1/verify",
       {{"type", "email"}, {"email", "r@example.com"}, {"token", code}},
       {},
       401},
      {"refresh without key", "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", "x"}}, {}, 401},
      {"second code within a minute", "/auth/v1/otp", {{"email", "r@example.com"}}, key_headers(), 429},
      {"wrong code",
       "/auth/v1/verify",
       {{"type", "email"}, {"email", "r@example.com"}, {"token", wrong}},
       key_headers(),
       403},
      {"unknown refresh token",
       "/auth/v1/token?grant_type=refresh_token",
       {{"refresh_token", "x"}},
       key_headers(),
       400},
      {"other grant type", "/auth/v1/token?grant_type=password", {{"refresh_token", "x"}}, key_headers(), 400},
      {"bad address", "/auth/v1/otp", {{"email", "nobody"}}, key_headers(), 400},
  };
  for (const auto& c : cases) {
    const auto answer = post(c.path, c.body, c.headers);
    EXPECT_EQ(answer->status, c.status) << c.name;
    // With exceptions turned off, an answer that is not JSON becomes a discarded value. It is no
    // object, so the check below fails with the row's name and body, and the short circuit keeps
    // value() from throwing on it.
    const auto body = nlohmann::json::parse(answer->body, nullptr, false);
    EXPECT_TRUE(body.is_object() && !body.value("error_description", "").empty()) << c.name << ": " << answer->body;
  }
  httplib::Client client(auth->base_url());
  // Sent through the client directly, because post() takes a JSON value and could not produce a
  // broken body.
  const auto not_json = client.Post("/auth/v1/otp", key_headers(), "{", "application/json");
  EXPECT_EQ(not_json->status, 400);
  // 60000 bytes stay below the service's body limit of 64 KiB (65536), so the refusal comes from
  // the nesting and not from the size.
  const auto nested = client.Post("/auth/v1/otp", key_headers(), std::string(60000, '['), "application/json");
  EXPECT_EQ(nested->status, 400);
  EXPECT_NE(nested->body.find("nests deeper than 16 levels"), std::string::npos) << nested->body;
  // The key is valid here; the 401 is for the bearer token.
  EXPECT_EQ(logout("not.a.token")->status, 401);
}

TEST_F(MurmeloAuthTest, FiveWrongCodesBurnTheRightOne) {
  ASSERT_EQ(post("/auth/v1/otp", {{"email", "b@example.com"}})->status, 200);
  const std::string code = auth->next_line().value().substr(18);
  const std::string wrong = code == "111111" ? "222222" : "111111";
  for (int i = 0; i < 5; ++i) {
    // A wrong code and a burnt one both answer 403, so the status alone does not tell the client
    // which it met. The request after the loop differs from these five only in carrying the right
    // code.
    EXPECT_EQ(post("/auth/v1/verify", {{"type", "email"}, {"email", "b@example.com"}, {"token", wrong}})->status, 403);
  }
  EXPECT_EQ(post("/auth/v1/verify", {{"type", "email"}, {"email", "b@example.com"}, {"token", code}})->status, 403);
}

TEST_F(MurmeloAuthTest, CorsAnswersThePagesOriginsOnly) {
  httplib::Client client(auth->base_url());
  // Asks as a browser would before a page's POST with the key, a bearer token and a JSON body.
  const auto preflight = [&](const std::string& origin) {
    return client.Options("/auth/v1/otp", {{"Origin", origin},
                                           {"Access-Control-Request-Method", "POST"},
                                           {"Access-Control-Request-Headers", "apikey, authorization, content-type"}});
  };
  // The answer has to name the asking origin itself, not a wildcard. The two loopback origins use
  // different ports.
  for (const char* origin : {"murmelo://app", "http://127.0.0.1:41234", "http://localhost:3000"}) {
    const auto answer = preflight(origin);
    EXPECT_EQ(answer->status, 204) << origin;
    EXPECT_EQ(answer->get_header_value("Access-Control-Allow-Origin"), origin);
    const std::string allowed = answer->get_header_value("Access-Control-Allow-Headers");
    for (const char* header : {"apikey", "authorization", "content-type"}) {
      // The search is case sensitive, so the service has to list these names in lower case.
      EXPECT_NE(allowed.find(header), std::string::npos) << header;
    }
  }
  EXPECT_EQ(preflight("https://evil.example")->status, 403);
  EXPECT_FALSE(preflight("https://evil.example")->has_header("Access-Control-Allow-Origin"));

  // An actual POST, not a preflight. The key is right and the refresh token unknown, so this is an
  // error answer, and it too must carry the origin header.
  httplib::Headers from_page = key_headers();
  from_page.emplace("Origin", "murmelo://app");
  const auto refused = post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", "x"}}, from_page);
  EXPECT_EQ(refused->get_header_value("Access-Control-Allow-Origin"), "murmelo://app")
      << "errors must be readable by the page too";
}

TEST_F(MurmeloAuthTest, RestartKeepsSessionsAndTheSecret) {
  const nlohmann::json session = sign_in(*auth, "keep@example.com");
  const std::string secret = read_file(dir / "jwt-secret");
  // Stop comes before start because the assignment below builds the new process before it destroys
  // the old one; without the stop, two services would run on one directory.
  EXPECT_EQ(auth->stop(), 0) << "SIGTERM ends the service cleanly";
  auth = start();
  // An unchanged secret means that access tokens signed before the restart still verify after it.
  EXPECT_EQ(read_file(dir / "jwt-secret"), secret);
  EXPECT_EQ(refresh(session)->status, 200);
  struct stat info {};
  ASSERT_EQ(stat((dir / "jwt-secret").c_str(), &info), 0);
  // The mask drops the file type and keeps the permission bits: 0600 lets only the owner read and
  // write.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  if (!services_use_postgresql()) {
    ASSERT_EQ(stat((dir / "state" / "auth-state.db").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
}

TEST_F(MurmeloAuthTest, ShortAccessTokenLifetimeIsHonoured) {
  auth->stop();
  auth = start({"--access-token-ttl", "90"});
  const nlohmann::json session = sign_in(*auth, "ttl@example.com");
  EXPECT_EQ(session.at("expires_in"), 90);
  // Ninety seconds before expires_at is the moment of issue for a 90 second token, so the token
  // has to be valid from its very first second.
  const auto claims = jwt::verify_hs256(session.at("access_token").get<std::string>(), read_file(dir / "jwt-secret"),
                                        session.at("expires_at").get<std::int64_t>() - 90);
  ASSERT_TRUE(claims.ok()) << claims.error();
  EXPECT_EQ(claims.value().at("exp"), session.at("expires_at"));
}

TEST_F(MurmeloAuthTest, ResendIntervalCanBeShortened) {
  auth->stop();
  // An interval of 0 lets the second request for the same address through at once instead of
  // answering 429.
  auth = start({"--otp-resend-interval", "0"});
  for (int i = 0; i < 2; ++i) EXPECT_EQ(post("/auth/v1/otp", {{"email", "again@example.com"}})->status, 200);
  // The lines come out in the order of the requests, so the first one read holds the code that has
  // been replaced.
  const std::string first = auth->next_line().value();
  const std::string second = auth->next_line().value();
  // Takes whatever follows the last space of the line as the code, so the length of the address
  // does not matter here.
  const auto verify = [&](const std::string& line) {
    return post("/auth/v1/verify",
                {{"type", "email"}, {"email", "again@example.com"}, {"token", line.substr(line.rfind(' ') + 1)}})
        ->status;
  };
  // Two codes can turn out equal by chance. Sending the first would then redeem the live code and
  // the check on the second would fail.
  if (first != second) {
    EXPECT_EQ(verify(first), 403) << "a new code replaces the old one";
  }
  EXPECT_EQ(verify(second), 200);
}

TEST_F(MurmeloAuthTest, LogsCarryNoTokensOrCodes) {
  const nlohmann::json session = sign_in(*auth, "log@example.com");
  const auto renewed = refresh(session);
  logout(session.at("access_token").get<std::string>());
  const std::string code = read_file(dir / "mail").substr(20, 6);
  // The process has to end before its log is read, so that nothing is still to be written.
  auth->stop();
  const std::string log = read_file(dir / "stderr.log");
  // Shows first that requests are logged at all; on an empty log the searches for secrets below
  // would pass without proving anything.
  EXPECT_NE(log.find("[auth] POST /auth/v1/verify 200"), std::string::npos) << log;
  EXPECT_EQ(log.find("log@example.com"), std::string::npos) << "the log shows an address";
  for (const std::string& secret :
       {code, session.at("access_token").get<std::string>(), session.at("refresh_token").get<std::string>(),
        nlohmann::json::parse(renewed->body).at("refresh_token").get<std::string>()}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << "the log shows a secret";
  }
}

TEST_F(MurmeloAuthTest, UserAnswersWithTheSessionsUser) {
  const nlohmann::json session = sign_in(*auth, "me@example.com");
  httplib::Client client(auth->base_url());
  const auto user_with = [&](const std::string& access_token) {
    httplib::Headers headers = key_headers();
    headers.emplace("Authorization", "Bearer " + access_token);
    return client.Get("/auth/v1/user", headers);
  };
  const auto user = user_with(session.at("access_token").get<std::string>());
  ASSERT_EQ(user->status, 200) << user->body;
  EXPECT_EQ(nlohmann::json::parse(user->body).at("email"), "me@example.com");
  EXPECT_EQ(user_with("not.a.token")->status, 401);
  EXPECT_EQ(client.Get("/auth/v1/user")->status, 401) << "without the publishable key";
}

TEST_F(MurmeloAuthTest, LimitOptionsApply) {
  auth->stop();
  auth = start({"--otp-resend-interval", "0", "--codes-per-client", "2"});
  EXPECT_EQ(post("/auth/v1/otp", {{"email", "one@example.com"}})->status, 200);
  // Each request names another address, so the 429 for the third comes from the limit of 2 for the
  // client and not from a limit on one address.
  EXPECT_EQ(post("/auth/v1/otp", {{"email", "two@example.com"}})->status, 200);
  EXPECT_EQ(post("/auth/v1/otp", {{"email", "three@example.com"}})->status, 429);
}

TEST_F(MurmeloAuthTest, TheProxyRefusesTokensOfASignedOutSession) {
  // The proxy reads the same secret file and the same database as the auth service: the first lets
  // it verify access tokens, the second lets it learn of sign-outs. Port 0 asks the system for a
  // free port, which base_url() then reports.
  std::vector<std::string> proxy_arguments = {"--port", "0", "--jwt-secret-file", (dir / "jwt-secret").string(),
                                              "--engine", "script"};
  const auto database = database_arguments(dir);
  proxy_arguments.insert(proxy_arguments.end(), database.begin(), database.end());
  ServerProcess proxy(MURMELO_PROXY_TEST_BINARY, proxy_arguments, dir / "proxy.log");
  httplib::Client proxy_client(proxy.base_url());
  const auto chat_status = [&](const nlohmann::json& session) {
    httplib::Headers headers = {{"Authorization", "Bearer " + session.at("access_token").get<std::string>()}};
    return proxy_client.Post("/openai/v1/chat/completions", headers, R"({"messages":[{"role":"user","content":"x"}]})",
                             "application/json")
        ->status;
  };
  // Two sessions, so that the end can show that only the one signed out is refused.
  const nlohmann::json leaving = sign_in(*auth, "leaving@example.com");
  const nlohmann::json staying = sign_in(*auth, "staying@example.com");
  // The script engine's queue is empty: a token that passes meets 503.
  EXPECT_EQ(chat_status(leaving), 503);
  ASSERT_EQ(logout(leaving.at("access_token").get<std::string>())->status, 204);
  // On this machine the file is replaced before the answer; a shared database tells its proxies within a second.
  const auto deadline = std::chrono::steady_clock::now() + 1s;
  // Polls every 10 ms and gives up after a second. The loop decides nothing itself; the check
  // after it fails if the deadline passed without a 401.
  while (chat_status(leaving) != 401 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(chat_status(leaving), 401);
  EXPECT_EQ(chat_status(staying), 503);

  // Only the auth service restarts. The proxy keeps running, so this also covers what a newly
  // started auth service publishes to it.
  auth->stop();
  auth = start();
  EXPECT_EQ(chat_status(leaving), 401) << "a restart keeps the sign-out";
}

// Uses no fixture, since the fixture would start a working service before the test could damage
// anything.
TEST(MurmeloAuthStart, RefusesADamagedStateFileAndABusyPort) {
  // The SQLite file is the store only when no shared database is given.
  const std::vector<std::string> names = services_use_postgresql()
                                             ? std::vector<std::string>{"auth-state.json"}
                                             : std::vector<std::string>{"auth-state.json", "auth-state.db"};
  for (const std::string& name : names) {
    murmelo::testing::TempDir dir;
    std::filesystem::create_directories(dir / "state");
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the service opens it.
    std::ofstream(dir / "state" / name) << "garbage";
    EXPECT_THROW(ServerProcess(MURMELO_AUTH_BINARY, auth_arguments(dir), dir / "stderr.log", 5s), std::runtime_error);
    // A refused start must leave the damaged file as it was and not replace it with a fresh, empty
    // state.
    EXPECT_EQ(read_file(dir / "state" / name), "garbage");
    EXPECT_NE(read_file(dir / "stderr.log").find("is damaged"), std::string::npos) << read_file(dir / "stderr.log");
  }

  murmelo::testing::TempDir other;
  ServerProcess first(MURMELO_AUTH_BINARY, auth_arguments(other), other / "stderr.log");
  auto arguments = auth_arguments(other);
  // Overwrites the value of the first option, the port, with one already in use. This relies on
  // auth_arguments putting the port first.
  arguments[1] = std::to_string(first.port());
  EXPECT_THROW(ServerProcess(MURMELO_AUTH_BINARY, arguments, other / "stderr2.log", 5s), std::runtime_error);

  for (const char* bad : {"--codes-per-minute", "--wrong-codes-per-client", "--session-idle-timeout"}) {
    auto refused = auth_arguments(other);
    // Each option is tried alone with a negative value, so a start that succeeds points to the
    // option named in the message.
    refused.insert(refused.end(), {bad, "-1"});
    EXPECT_THROW(ServerProcess(MURMELO_AUTH_BINARY, refused, other / "stderr3.log", 5s), std::runtime_error) << bad;
  }
}

}  // namespace
}  // namespace murmelo::server::testing
