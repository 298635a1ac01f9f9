#pragma once
// Users and sign-in sessions, kept in one JSON file that is replaced atomically on every change. Refresh tokens
// are stored only as SHA-256 hashes, so the file never holds a usable credential.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "common/result.h"

namespace murmelo::auth {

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
  Result<Done> save(const std::filesystem::path& file) const;

  const User* user_by_email(const std::string& email) const;
  const User* user_by_id(const std::string& id) const;
  User& add_user(User user);
  User* mutable_user(const std::string& id);

  Session* session_by_refresh_hash(const std::string& hash);
  Session& add_session(Session session);
  bool remove_session(const std::string& id);

 private:
  std::vector<User> users_;
  std::vector<Session> sessions_;
};

}  // namespace murmelo::auth
