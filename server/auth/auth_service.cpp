#include "auth/auth_service.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <regex>

#include "common/base64url.h"
#include "common/crypto.h"
#include "common/jwt.h"
#include "common/log.h"

namespace murmelo::auth {
namespace {

constexpr std::string_view kAudience = "authenticated";

Reply error_reply(int status, std::string_view code, std::string_view description) {
  return {status, {{"error", code}, {"error_description", description}}};
}

Reply cannot_save() { return error_reply(500, "unexpected_failure", "The sign-in state could not be saved"); }

Reply expired_code() { return error_reply(403, "otp_expired", "Token has expired or is invalid"); }

std::string iso_time(std::int64_t unix_seconds) {
  const auto time = static_cast<std::time_t>(unix_seconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::string random_uuid() {
  std::string bytes = random_bytes(16);
  bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::string text = hex_of(bytes);
  for (const std::size_t dash : {20u, 16u, 12u, 8u}) text.insert(dash, 1, '-');
  return text;
}

std::string new_refresh_token() { return base64url_encode(random_bytes(24)); }

const std::string* text_member(const nlohmann::json& request, const char* name) {
  if (!request.is_object()) return nullptr;
  const auto found = request.find(name);
  return found != request.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

}  // namespace

std::string normalized_email(std::string_view text) {
  static const std::regex kAddress(R"([^\s@]+@[^\s@]+\.[^\s@]+)");
  constexpr std::size_t kLongestAddress = 320;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  std::string email(text);
  for (char& c : email) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool printable = std::all_of(email.begin(), email.end(),
                                     [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F; });
  if (email.size() > kLongestAddress || !printable || !std::regex_match(email, kAddress)) return {};
  return email;
}

AuthService::AuthService(AuthSettings settings, AuthState state, UnixClock clock, CodeSink sink)
    : settings_(std::move(settings)),
      clock_(std::move(clock)),
      sink_(std::move(sink)),
      codes_(settings_.otp_rules, clock_),
      state_(std::move(state)) {}

Reply AuthService::send_code(const nlohmann::json& request) {
  const std::string* raw_email = text_member(request, "email");
  const std::string email = raw_email ? normalized_email(*raw_email) : std::string();
  if (email.empty()) return error_reply(400, "validation_failed", "Unable to validate email address: invalid format");
  const auto create_member = request.find("create_user");
  const bool may_create_user =
      create_member == request.end() || !create_member->is_boolean() || create_member->get<bool>();
  if (!may_create_user) {
    const std::lock_guard lock(state_mutex_);
    if (state_.user_by_email(email) == nullptr) return error_reply(422, "otp_disabled", "Signups not allowed for otp");
  }
  const auto issued = codes_.issue(email, may_create_user);
  if (const auto* too_soon = std::get_if<TooSoon>(&issued)) {
    return error_reply(429, "over_email_send_rate_limit",
                       "Email rate limit exceeded: a new code can be requested after " +
                           std::to_string(too_soon->wait_seconds) + " seconds");
  }
  if (!sink_(email, std::get<IssuedCode>(issued).code)) {
    codes_.withdraw(email);
    return error_reply(500, "unexpected_failure", "The code could not be delivered");
  }
  log_line("code sent to " + email);
  return {200, nlohmann::json::object()};
}

Reply AuthService::verify(const nlohmann::json& request) {
  const std::string* type = text_member(request, "type");
  const std::string* raw_email = text_member(request, "email");
  const std::string* token = text_member(request, "token");
  if (type == nullptr || *type != "email")
    return error_reply(400, "validation_failed", "Only the type \"email\" can be verified here");
  if (raw_email == nullptr || token == nullptr)
    return error_reply(400, "validation_failed", "Verify requires an email and a token");
  const std::string email = normalized_email(*raw_email);
  if (email.empty()) return expired_code();
  const auto redeemed = codes_.redeem(email, *token);
  if (!redeemed) return expired_code();
  return open_session(email, redeemed->may_create_user);
}

Reply AuthService::open_session(const std::string& email, bool may_create_user) {
  const std::lock_guard lock(state_mutex_);
  const std::int64_t now = clock_();
  AuthState changed = state_;
  const User* known = changed.user_by_email(email);
  if (known == nullptr && !may_create_user) return error_reply(422, "otp_disabled", "Signups not allowed for otp");
  const std::string user_id = known != nullptr ? known->id : changed.add_user({random_uuid(), email, now, now}).id;
  changed.mutable_user(user_id)->last_sign_in_at = now;
  const std::string refresh_token = new_refresh_token();
  const Session session = changed.add_session({random_uuid(), user_id, sha256_hex(refresh_token), now, now});
  if (!commit(std::move(changed))) return cannot_save();
  log_line("signed in " + email);
  return session_reply(*state_.user_by_id(user_id), session, refresh_token);
}

Reply AuthService::refresh(const nlohmann::json& request) {
  const std::string* refresh_token = text_member(request, "refresh_token");
  if (refresh_token == nullptr || refresh_token->empty()) {
    return error_reply(400, "invalid_request", "A refresh_token is required");
  }
  const std::lock_guard lock(state_mutex_);
  AuthState changed = state_;
  Session* session = changed.session_by_refresh_hash(sha256_hex(*refresh_token));
  const User* user = session != nullptr ? changed.user_by_id(session->user_id) : nullptr;
  if (user == nullptr) return error_reply(400, "invalid_grant", "Invalid Refresh Token: Refresh Token Not Found");
  // Rotation: the presented token is used up; only the new one continues the session.
  const std::string next_token = new_refresh_token();
  session->refresh_token_hash = sha256_hex(next_token);
  session->refreshed_at = clock_();
  const Session rotated = *session;
  const std::string user_id = user->id;
  if (!commit(std::move(changed))) return cannot_save();
  return session_reply(*state_.user_by_id(user_id), rotated, next_token);
}

Reply AuthService::logout(std::string_view access_token) {
  const auto claims = jwt::verify_hs256(access_token, settings_.jwt_secret, clock_());
  if (!claims.ok()) return error_reply(401, "bad_jwt", "invalid JWT: " + claims.error());
  const std::string session_id = claims.value().value("session_id", "");
  const std::lock_guard lock(state_mutex_);
  AuthState changed = state_;
  if (changed.remove_session(session_id) && !commit(std::move(changed))) return cannot_save();
  return {204, nullptr};
}

Reply AuthService::session_reply(const User& user, const Session& session, const std::string& refresh_token) const {
  const std::int64_t now = clock_();
  const std::int64_t expires_at = now + settings_.access_token_ttl_seconds;
  const nlohmann::json claims = {
      {"aud", kAudience},      {"email", user.email}, {"exp", expires_at},        {"iat", now},
      {"is_anonymous", false}, {"role", kAudience},   {"session_id", session.id}, {"sub", user.id}};
  const nlohmann::json user_json = {
      {"app_metadata", {{"provider", "email"}, {"providers", {"email"}}}},
      {"aud", kAudience},
      {"confirmed_at", iso_time(user.created_at)},
      {"created_at", iso_time(user.created_at)},
      {"email", user.email},
      {"email_confirmed_at", iso_time(user.created_at)},
      {"id", user.id},
      {"is_anonymous", false},
      {"last_sign_in_at", iso_time(user.last_sign_in_at)},
      {"role", kAudience},
      {"updated_at", iso_time(user.last_sign_in_at)},
      {"user_metadata", nlohmann::json::object()},
  };
  return {200,
          {{"access_token", jwt::sign_hs256(claims, settings_.jwt_secret)},
           {"expires_at", expires_at},
           {"expires_in", settings_.access_token_ttl_seconds},
           {"refresh_token", refresh_token},
           {"token_type", "bearer"},
           {"user", user_json}}};
}

bool AuthService::commit(AuthState changed) {
  const auto saved = changed.save(settings_.state_file);
  if (!saved.ok()) {
    log_line("cannot save the sign-in state: " + saved.error());
    return false;
  }
  state_ = std::move(changed);
  return true;
}

}  // namespace murmelo::auth
