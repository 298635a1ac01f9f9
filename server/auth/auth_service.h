#pragma once
// The e-mail one-time-code subset of the Supabase Auth API, free of HTTP: each call takes the request's JSON and
// answers a status with a JSON body in Supabase's shapes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "auth/auth_state.h"
#include "auth/otp_book.h"

namespace murmelo::auth {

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
};

class AuthService {
 public:
  AuthService(AuthSettings settings, AuthState state, UnixClock clock, CodeSink sink);

  Reply send_code(const nlohmann::json& request);
  Reply verify(const nlohmann::json& request);
  Reply refresh(const nlohmann::json& request);
  Reply logout(std::string_view access_token);

 private:
  Reply open_session(const std::string& email, bool may_create_user);
  Reply session_reply(const User& user, const Session& session, const std::string& refresh_token) const;
  // Applies a change to a copy of the state and keeps it only once it is safely on disk.
  bool commit(AuthState changed);

  AuthSettings settings_;
  UnixClock clock_;
  CodeSink sink_;
  OtpBook codes_;
  std::mutex state_mutex_;
  AuthState state_;
};

// Trimmed and lower-cased when it looks like an address (no white space, one "@", a dot after it); else empty.
std::string normalized_email(std::string_view text);

}  // namespace murmelo::auth
