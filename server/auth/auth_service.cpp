#include "auth/auth_service.h"

#include <ctime>

#include "auth/email_address.h"
#include "auth/one_time_code.h"
#include "auth/sealed_reply.h"
#include "base/atomic_file.h"
#include "base/log.h"
#include "common/base64url.h"
#include "common/crypto.h"
#include "common/jwt.h"

namespace murmelo::server::auth {
namespace {

Reply error_reply(int status, std::string_view code, std::string_view description) {
  return {status, auth_error_body(code, description)};
}

// The store could not be reached or could not keep the change: nothing was changed, and the client may ask again.
Reply unavailable(const std::string& reason) {
  log_line("the sign-in store is unavailable: " + reason);
  return error_reply(503, "unexpected_failure", "The sign-in service cannot reach its store; try again shortly");
}

Reply unknown_refresh_token() {
  return error_reply(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
}

Reply expired_code() { return error_reply(403, "otp_expired", "Token has expired or is invalid"); }

Reply bad_token(const std::string& reason) { return error_reply(401, "bad_jwt", "invalid JWT: " + reason); }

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

nlohmann::json user_json(const User& user) {
  return {
      {"app_metadata", {{"provider", "email"}, {"providers", {"email"}}}},
      {"aud", jwt::kAudience},
      {"confirmed_at", iso_time(user.created_at)},
      {"created_at", iso_time(user.created_at)},
      {"email", user.email},
      {"email_confirmed_at", iso_time(user.created_at)},
      {"id", user.id},
      {"is_anonymous", false},
      {"last_sign_in_at", iso_time(user.last_sign_in_at)},
      {"role", jwt::kAudience},
      {"updated_at", iso_time(user.last_sign_in_at)},
      {"user_metadata", nlohmann::json::object()},
  };
}

// Tells log lines about one address apart without showing it: keyed, so a list of guesses cannot reverse it.
std::string address_tag(std::string_view secret, const std::string& email) {
  return hex_of(hmac_sha256(secret, email)).substr(0, 12);
}

Reply rate_refusal(std::string_view code, std::string_view what, std::int64_t wait_seconds) {
  return error_reply(429, code,
                     std::string(what) + " rate limit exceeded: try again in " + std::to_string(wait_seconds) +
                         " seconds");
}

}  // namespace

nlohmann::json auth_error_body(std::string_view code, std::string_view description) {
  return {{"code", code}, {"error", code}, {"error_code", code}, {"error_description", description},
          {"msg", description}};
}

AuthService::AuthService(AuthSettings settings, std::unique_ptr<AuthStore> store, UnixClock clock, CodeSink sink)
    : settings_(std::move(settings)), store_(std::move(store)), clock_(std::move(clock)), sink_(std::move(sink)) {
  // The file may be missing or older than the store (a crash between the two writes): the store is the truth.
  publish_revoked_sessions();
}

std::string AuthService::code_digest(const std::string& email, std::string_view code) const {
  return hex_of(hmac_sha256(settings_.jwt_secret, "sign-in code\n" + email + "\n" + std::string(code)));
}

void AuthService::prune_now_and_then(std::int64_t now) {
  std::int64_t last = last_prune_.load();
  if (now <= last || !last_prune_.compare_exchange_strong(last, now)) return;
  if (const auto pruned = store_->prune(now); !pruned.ok()) log_line("cannot prune the sign-in store: " + pruned.error());
}

Reply AuthService::send_code(const nlohmann::json& request, const std::string& client) {
  const std::string* raw_email = text_member(request, "email");
  if (raw_email == nullptr) return error_reply(400, "validation_failed", "An email address is required");
  const auto email = normalized_email(*raw_email);
  if (!email.ok())
    return error_reply(400, "validation_failed", "Unable to validate email address: " + email.error());
  const auto create_member = request.find("create_user");
  if (create_member != request.end() && !create_member->is_boolean())
    return error_reply(400, "validation_failed", "create_user must be true or false");
  const bool may_create_user = create_member == request.end() || create_member->get<bool>();
  const std::int64_t now = clock_();
  prune_now_and_then(now);
  if (!may_create_user) {
    const auto exists = store_->user_exists(email.value());
    if (!exists.ok()) return unavailable(exists.error());
    if (!exists.value()) return error_reply(422, "otp_disabled", "Signups not allowed for otp");
  }
  const std::string code = random_six_digit_code();
  const auto wait =
      store_->store_code({email.value(), client, may_create_user, code_digest(email.value(), code)}, now);
  if (!wait.ok()) return unavailable(wait.error());
  if (wait.value() > 0) return rate_refusal("over_email_send_rate_limit", "Email", wait.value());
  if (!sink_(email.value(), code)) {
    if (const auto withdrawn = store_->withdraw_code(email.value()); !withdrawn.ok()) return unavailable(withdrawn.error());
    return error_reply(500, "unexpected_failure", "The code could not be delivered");
  }
  log_line("code sent to address " + address_tag(settings_.jwt_secret, email.value()));
  return {200, nlohmann::json::object()};
}

Reply AuthService::verify(const nlohmann::json& request, const std::string& client) {
  const std::string* type = text_member(request, "type");
  const std::string* raw_email = text_member(request, "email");
  const std::string* token = text_member(request, "token");
  if (type == nullptr || *type != "email")
    return error_reply(400, "validation_failed", "Only the type \"email\" can be verified here");
  if (raw_email == nullptr || token == nullptr || raw_email->empty() || token->empty())
    return error_reply(400, "validation_failed", "Verify requires an email and a token");
  const auto email = normalized_email(*raw_email);
  if (!email.ok())
    return error_reply(400, "validation_failed", "Unable to validate email address: " + email.error());
  const std::int64_t now = clock_();
  prune_now_and_then(now);
  const std::string refresh_token = new_refresh_token();
  const CodeCheck check{email.value(), client, code_digest(email.value(), *token),
                        User{random_uuid(), email.value(), now, now},
                        Session{random_uuid(), "", sha256_hex(refresh_token), now, now}};
  const auto verified = store_->verify_code(check, now);
  if (!verified.ok()) return unavailable(verified.error());
  switch (verified.value().kind) {
    case Verified::Kind::too_many_wrong:
      return rate_refusal("over_request_rate_limit", "Verification", verified.value().wait_seconds);
    case Verified::Kind::wrong_code:
      return expired_code();
    case Verified::Kind::sign_up_refused:
      return error_reply(422, "otp_disabled", "Signups not allowed for otp");
    case Verified::Kind::signed_in:
      break;
  }
  log_line("signed in user " + verified.value().user.id);
  return session_reply(verified.value().user, check.new_session.id, refresh_token);
}

Reply AuthService::refresh(const nlohmann::json& request) {
  const std::string* refresh_token = text_member(request, "refresh_token");
  if (refresh_token == nullptr || refresh_token->empty()) {
    return error_reply(400, "validation_failed", "A refresh_token is required");
  }
  const std::int64_t now = clock_();
  prune_now_and_then(now);
  // Rotation: the presented token is used up; only the new one continues the session.
  const std::string next_token = new_refresh_token();
  Reply reply{0, nullptr};
  const auto refreshed = store_->refresh(sha256_hex(*refresh_token), sha256_hex(next_token), now,
                                         [&](const User& user, const std::string& session_id) {
                                           reply = session_reply(user, session_id, next_token);
                                           return seal_reply(*refresh_token, reply.body.dump());
                                         });
  if (!refreshed.ok()) return unavailable(refreshed.error());
  if (refreshed.value().kind == Refreshed::Kind::rotated) return reply;
  if (refreshed.value().kind == Refreshed::Kind::unknown) return unknown_refresh_token();
  const auto opened = open_sealed_reply(*refresh_token, refreshed.value().sealed_reply);
  if (!opened.ok()) return unknown_refresh_token();
  auto body = nlohmann::json::parse(opened.value(), nullptr, false);
  if (body.is_discarded()) return unknown_refresh_token();
  return {200, std::move(body)};
}

Reply AuthService::logout(std::string_view access_token, std::string_view scope) {
  if (scope.empty()) scope = "global";
  if (scope != "global" && scope != "local" && scope != "others")
    return error_reply(400, "validation_failed", "scope must be global, local or others");
  const std::int64_t now = clock_();
  const auto claims = jwt::verify_access_token(access_token, settings_.jwt_secret, now);
  if (!claims.ok()) return bad_token(claims.error());
  prune_now_and_then(now);
  const EndScope ending = scope == "local"    ? EndScope::this_session
                          : scope == "others" ? EndScope::other_sessions
                                              : EndScope::every_session;
  // Every access token of these sessions was issued by now, so none is valid past now plus its lifetime.
  const auto ended = store_->end_sessions(claims.value().at("sub").get<std::string>(),
                                          claims.value().at("session_id").get<std::string>(), ending,
                                          now + settings_.access_token_ttl_seconds);
  if (!ended.ok()) return unavailable(ended.error());
  if (ended.value() > 0 && !publish_revoked_sessions())
    return error_reply(500, "unexpected_failure", "The sign-out could not be passed on to the proxy");
  return {204, nullptr};
}

Reply AuthService::user(std::string_view access_token) {
  const std::int64_t now = clock_();
  const auto claims = jwt::verify_access_token(access_token, settings_.jwt_secret, now);
  if (!claims.ok()) return bad_token(claims.error());
  const auto found = store_->session_user(claims.value().at("session_id").get<std::string>(),
                                          claims.value().at("sub").get<std::string>(), now);
  if (!found.ok()) return unavailable(found.error());
  if (!found.value().session_live)
    return error_reply(403, "session_not_found", "Session from session_id claim in JWT does not exist");
  if (!found.value().user) return error_reply(404, "user_not_found", "User from sub claim in JWT does not exist");
  return {200, user_json(*found.value().user)};
}

Reply AuthService::session_reply(const User& user, const std::string& session_id,
                                 const std::string& refresh_token) const {
  const std::int64_t now = clock_();
  const std::int64_t expires_at = now + settings_.access_token_ttl_seconds;
  // `jti` tells apart the tokens of one session issued within the same second, which would otherwise carry
  // the same claims and so be the same text: a client sees a renewal as a new token whenever it happens.
  const nlohmann::json claims = {{"aud", jwt::kAudience},  {"email", user.email},
                                 {"exp", expires_at},      {"iat", now},
                                 {"is_anonymous", false},  {"jti", random_uuid()},
                                 {"role", jwt::kAudience}, {"session_id", session_id},
                                 {"sub", user.id}};
  return {200,
          {{"access_token", jwt::sign_hs256(claims, settings_.jwt_secret)},
           {"expires_at", expires_at},
           {"expires_in", settings_.access_token_ttl_seconds},
           {"refresh_token", refresh_token},
           {"token_type", "bearer"},
           {"user", user_json(user)}}};
}

bool AuthService::publish_revoked_sessions() {
  if (settings_.revoked_sessions_file.empty()) return true;
  return revoked_published_.wait_covered(revoked_published_.changed()).ok();
}

Status AuthService::write_revoked_sessions() {
  const auto revoked = store_->revoked_sessions(clock_());
  if (!revoked.ok()) {
    log_line("cannot read the signed-out sessions: " + revoked.error());
    return fail(revoked.error());
  }
  auto written = replace_file_atomically(settings_.revoked_sessions_file, revoked_sessions_text(revoked.value()));
  if (!written.ok()) log_line("cannot write the signed-out sessions: " + written.error());
  return written;
}

}  // namespace murmelo::server::auth
