#pragma once
// The e-mail one-time-code subset of the Supabase Auth API, free of HTTP: each call takes the request's JSON and
// answers a status with a JSON body in Supabase's shapes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "auth/auth_state.h"
#include "auth/otp_book.h"
#include "auth/sign_in_limits.h"

namespace murmelo::server::auth {

struct Reply {
  int status;
  nlohmann::json body;  // null: no content
};

// Delivers a fresh code; false when it could not be delivered.
using CodeSink = std::function<bool(const std::string& email, const std::string& code)>;

struct AuthSettings {
  std::filesystem::path state_file;
  std::string jwt_secret;
  std::int64_t access_token_ttl_seconds = 3600;
  OtpRules otp_rules;
  SignInLimitRules limits;
  // Where murmelo-proxy reads the signed-out sessions; empty: not written.
  std::filesystem::path revoked_sessions_file;
  // A session whose refresh token has not been used for this long has ended.
  std::int64_t session_idle_limit_seconds = 90LL * 24 * 3600;
};

// Supabase's error body, with the members that both generations of its clients read.
nlohmann::json auth_error_body(std::string_view code, std::string_view description);

// A refresh token presented again this soon after its first use gets the same answer, so that an answer lost on
// the way (a dropped connection, two tabs renewing at once) does not sign the user out.
inline constexpr std::int64_t kRefreshReuseSeconds = 10;

class AuthService {
 public:
  AuthService(AuthSettings settings, AuthState state, UnixClock clock, CodeSink sink);

  // `client` is the caller's network address, for the per-client limits.
  Reply send_code(const nlohmann::json& request, const std::string& client);
  Reply verify(const nlohmann::json& request, const std::string& client);
  Reply refresh(const nlohmann::json& request);
  // `scope`: "global" (every session of the user; the default, as the hosted service has it), "local" (this
  // session) or "others" (every other session).
  Reply logout(std::string_view access_token, std::string_view scope);
  Reply user(std::string_view access_token);

 private:
  struct RecentRotation {
    std::string session_id;
    std::int64_t rotated_at;
    Reply reply;
  };

  Reply open_session(const std::string& email, bool may_create_user);
  Reply session_reply(const User& user, const Session& session, const std::string& refresh_token) const;
  // A copy of the state to change, without the sessions and sign-outs that have run out by now.
  AuthState pruned_state(std::int64_t now) const;
  // Keeps a changed state only once it is safely on disk.
  bool commit(AuthState changed);
  // Writes the signed-out sessions where murmelo-proxy reads them.
  bool publish_revoked_sessions() const;

  AuthSettings settings_;
  UnixClock clock_;
  CodeSink sink_;
  OtpBook codes_;
  std::mutex limits_mutex_;
  SignInLimits limits_;
  std::mutex state_mutex_;
  AuthState state_;
  // Keyed by the hash of the refresh token that was used; kept in memory only, for kRefreshReuseSeconds.
  std::map<std::string, RecentRotation> recent_rotations_;
};

}  // namespace murmelo::server::auth
