#pragma once
// Users, live sign-in sessions and the recently signed-out ones, kept in one JSON file that is replaced atomically
// on every change. Refresh tokens are stored only as SHA-256 hashes, so the file never holds a usable credential.
// Sessions left unused past their idle limit and sign-outs older than every token they could concern are pruned,
// so the file's size follows the live sessions, not the service's age.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "common/revoked_sessions.h"

namespace murmelo::server::auth {

struct User {
  std::string id;
  std::string email;
  std::int64_t created_at = 0;
  std::int64_t last_sign_in_at = 0;
};

struct Session {
  std::string id;
  std::string user_id;
  std::string refresh_token_hash;
  std::int64_t created_at = 0;
  std::int64_t refreshed_at = 0;
};

class AuthState {
 public:
  // An absent file is an empty state; an unreadable one is an error, so that nothing overwrites it.
  static Result<AuthState> load(const std::filesystem::path& file);
  Status save(const std::filesystem::path& file) const;

  const User* user_by_email(const std::string& email) const;
  const User* user_by_id(const std::string& id) const;
  User& add_user(User user);
  User* mutable_user(const std::string& id);

  Session* session_by_refresh_hash(const std::string& hash);
  const Session* session_by_id(const std::string& id) const;
  Session& add_session(Session session);
  std::vector<std::string> session_ids_of_user(const std::string& user_id) const;
  // Ends a session: its refresh token stops working at once, its access tokens are listed as revoked until
  // `tokens_valid_until`. False when there is no such session.
  bool revoke_session(const std::string& id, std::int64_t tokens_valid_until);
  const std::vector<RevokedSession>& revoked() const { return revoked_; }

  // Drops sessions not refreshed within `idle_limit_seconds` and revocations whose tokens have all expired;
  // true when anything was dropped.
  bool prune(std::int64_t now, std::int64_t idle_limit_seconds);

 private:
  std::vector<User> users_;
  std::vector<Session> sessions_;
  std::vector<RevokedSession> revoked_;
};

}  // namespace murmelo::server::auth
