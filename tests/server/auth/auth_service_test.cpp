#include "auth/auth_service.h"

#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "common/jwt.h"
#include "support/temp_dir.h"

namespace murmelo::auth {
namespace {

const std::string kSecret(64, 'k');

class AuthServiceTest : public ::testing::Test {
 protected:
  std::unique_ptr<AuthService> make_service() {
    auto state = AuthState::load(state_file());
    EXPECT_TRUE(state.ok());
    return std::make_unique<AuthService>(
        AuthSettings{state_file(), kSecret, 3600, {}}, std::move(state).value(), [this] { return now; },
        [this](const std::string& email, const std::string& code) {
          delivered[email] = code;
          return deliver_ok;
        });
  }
  std::filesystem::path state_file() const { return dir / "auth-state.json"; }

  nlohmann::json sign_in(const std::string& email) {
    EXPECT_EQ(service->send_code({{"email", email}, {"create_user", true}}).status, 200);
    const Reply reply =
        service->verify({{"type", "email"}, {"email", email}, {"token", delivered[normalized_email(email)]}});
    EXPECT_EQ(reply.status, 200) << reply.body.dump();
    return reply.body;
  }
  Reply refresh(const nlohmann::json& session) {
    return service->refresh({{"refresh_token", session.at("refresh_token")}});
  }

  testing::TempDir dir;
  std::int64_t now = 1'800'000'000;
  bool deliver_ok = true;
  std::map<std::string, std::string> delivered;
  std::unique_ptr<AuthService> service = make_service();
};

TEST_F(AuthServiceTest, VerifiedCodeGivesASessionWithASignedAccessToken) {
  const nlohmann::json session = sign_in("a@example.com");
  EXPECT_EQ(session.at("token_type"), "bearer");
  EXPECT_EQ(session.at("expires_in"), 3600);
  EXPECT_EQ(session.at("expires_at"), now + 3600);
  EXPECT_EQ(session.at("user").at("email"), "a@example.com");
  const auto claims = jwt::verify_hs256(session.at("access_token").get<std::string>(), kSecret, now);
  ASSERT_TRUE(claims.ok()) << claims.error();
  EXPECT_EQ(claims.value().at("email"), "a@example.com");
  EXPECT_EQ(claims.value().at("sub"), session.at("user").at("id"));
  EXPECT_EQ(claims.value().at("exp"), now + 3600);
}

TEST_F(AuthServiceTest, TheSameAddressKeepsItsUserAcrossSignIns) {
  const auto first = sign_in("a@example.com");
  now += 60;
  const auto second = sign_in("A@Example.com ");
  EXPECT_EQ(first.at("user").at("id"), second.at("user").at("id"));
}

TEST_F(AuthServiceTest, RefreshRotatesAndEachRefreshTokenWorksOnce) {
  const auto session = sign_in("a@example.com");
  now += 100;
  const Reply renewed = refresh(session);
  ASSERT_EQ(renewed.status, 200);
  EXPECT_NE(renewed.body.at("refresh_token"), session.at("refresh_token"));
  EXPECT_EQ(renewed.body.at("expires_at"), now + 3600);
  EXPECT_EQ(refresh(session).status, 400);
  EXPECT_EQ(refresh(renewed.body).status, 200);
  EXPECT_EQ(service->refresh({{"refresh_token", "unknown"}}).status, 400);
  EXPECT_EQ(service->refresh({{"other", 1}}).status, 400);
}

TEST_F(AuthServiceTest, LogoutRevokesOnlyThatSession) {
  const auto laptop = sign_in("a@example.com");
  now += 60;
  const auto desktop = sign_in("a@example.com");
  EXPECT_EQ(service->logout(laptop.at("access_token").get<std::string>()).status, 204);
  EXPECT_EQ(refresh(laptop).status, 400);
  EXPECT_EQ(refresh(desktop).status, 200);
}

TEST_F(AuthServiceTest, LogoutRefusesABadOrExpiredAccessToken) {
  const auto session = sign_in("a@example.com");
  EXPECT_EQ(service->logout("not-a-token").status, 401);
  now += 3600;
  EXPECT_EQ(service->logout(session.at("access_token").get<std::string>()).status, 401);
  EXPECT_EQ(refresh(session).status, 200);
}

TEST_F(AuthServiceTest, SessionsSurviveARestart) {
  const auto session = sign_in("a@example.com");
  service = make_service();
  const Reply renewed = refresh(session);
  ASSERT_EQ(renewed.status, 200);
  EXPECT_EQ(renewed.body.at("user").at("id"), session.at("user").at("id"));
  std::ifstream file(state_file());
  const std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(stored.find(renewed.body.at("refresh_token").get<std::string>()), std::string::npos)
      << "refresh tokens are stored hashed";
}

TEST_F(AuthServiceTest, RefusalsCarryTheirStatus) {
  const std::string code = (service->send_code({{"email", "a@example.com"}}), delivered["a@example.com"]);
  const std::string wrong = code == "123456" ? "654321" : "123456";
  const struct {
    const char* name;
    Reply reply;
    int status;
  } cases[] = {
      {"address without a dot", service->send_code({{"email", "a@localhost"}}), 400},
      {"address with a space", service->send_code({{"email", "a b@example.com"}}), 400},
      {"address not a text", service->send_code({{"email", 5}}), 400},
      {"second code within a minute", service->send_code({{"email", "a@example.com"}}), 429},
      {"unknown address that may not sign up", service->send_code({{"email", "n@example.com"}, {"create_user", false}}),
       422},
      {"wrong code", service->verify({{"type", "email"}, {"email", "a@example.com"}, {"token", wrong}}), 403},
      {"code of another address", service->verify({{"type", "email"}, {"email", "b@example.com"}, {"token", code}}),
       403},
      {"another verification type", service->verify({{"type", "sms"}, {"email", "a@example.com"}, {"token", code}}),
       400},
      {"no token", service->verify({{"type", "email"}, {"email", "a@example.com"}}), 400},
  };
  for (const auto& c : cases) EXPECT_EQ(c.reply.status, c.status) << c.name << ": " << c.reply.body.dump();
  const Reply rate = service->send_code({{"email", "a@example.com"}});
  EXPECT_NE(rate.body.at("error_description").get<std::string>().find("rate"), std::string::npos);
}

TEST_F(AuthServiceTest, ExpiredCodeIsRefused) {
  service->send_code({{"email", "a@example.com"}});
  now += 300;
  EXPECT_EQ(
      service->verify({{"type", "email"}, {"email", "a@example.com"}, {"token", delivered["a@example.com"]}}).status,
      403);
}

TEST_F(AuthServiceTest, UndeliveredCodeIsAnErrorAndMayBeAskedForAgain) {
  deliver_ok = false;
  EXPECT_EQ(service->send_code({{"email", "a@example.com"}}).status, 500);
  EXPECT_EQ(
      service->verify({{"type", "email"}, {"email", "a@example.com"}, {"token", delivered["a@example.com"]}}).status,
      403);
  deliver_ok = true;
  EXPECT_EQ(service->send_code({{"email", "a@example.com"}}).status, 200);
}

TEST_F(AuthServiceTest, AFailedSaveChangesNothing) {
  const auto session = sign_in("a@example.com");
  std::filesystem::remove(state_file());
  std::filesystem::create_directory(state_file());  // a folder in the way makes every save fail
  EXPECT_EQ(refresh(session).status, 500);
  std::filesystem::remove(state_file());
  EXPECT_EQ(refresh(session).status, 200) << "the presented token stays valid when its rotation was not saved";
}

TEST(AuthStateTest, DamagedFileIsRefusedAndLeftAsItWas) {
  const struct {
    const char* content;
    const char* reason;
  } cases[] = {
      {"{\"users\": [", "damaged"},
      // Times that are no whole number of seconds: converting 1e30 was undefined behaviour.
      {R"({"sessions":[],"users":[{"created_at":1e30,"email":"a@b.c","id":"u","last_sign_in_at":1}],"version":1})",
       "damaged (a user's time)"},
      {R"({"sessions":[{"created_at":1,"id":"s","refresh_token_hash":"h","refreshed_at":0.5,"user_id":"u"}],)"
       R"("users":[],"version":1})",
       "damaged (a session's time)"},
      {R"({"sessions":[],"users":[],"version":1e300})", "unknown format"},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    const auto file = dir / "auth-state.json";
    std::ofstream(file) << c.content;
    const auto loaded = AuthState::load(file);
    ASSERT_FALSE(loaded.ok()) << c.content;
    EXPECT_NE(loaded.error().find(c.reason), std::string::npos) << loaded.error();
    EXPECT_EQ(std::filesystem::file_size(file), std::string_view(c.content).size());
  }
}

TEST(NormalizedEmail, TrimsLowersAndRefusesNonAddresses) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"  Someone@Example.COM ", "someone@example.com"},
      {"a.b+c@sub.example.org", "a.b+c@sub.example.org"},
      {"a@example", ""},
      {"@example.com", ""},
      {"a@@example.com", ""},
      {"a@exa mple.com", ""},
      {"a@example.com\notp x@y.z 123456", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalized_email(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace murmelo::auth
