#pragma once
// The e-mail one-time-code subset of the Supabase Auth API, free of HTTP: each call takes the request's JSON and
// answers a status with a JSON body in Supabase's shapes.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "auth/auth_store.h"
#include "common/coalesced_work.h"

namespace murmelo::server::auth {

struct Reply {
  int status;
  nlohmann::json body;  // null: no content
};

using UnixClock = std::function<std::int64_t()>;

// Delivers a fresh code; false when it could not be delivered.
using CodeSink = std::function<bool(const std::string& email, const std::string& code)>;

struct AuthSettings {
  std::string jwt_secret;
  std::int64_t access_token_ttl_seconds = 3600;
  // Where murmelo-proxy reads the signed-out sessions on this machine; empty: not written (a shared database
  // tells its proxies itself).
  std::filesystem::path revoked_sessions_file;
};

// Supabase's error body, with the members that both generations of its clients read.
nlohmann::json auth_error_body(std::string_view code, std::string_view description);

class AuthService {
 public:
  AuthService(AuthSettings settings, std::unique_ptr<AuthStore> store, UnixClock clock, CodeSink sink);

  // `client` is the caller's network address, for the per-client limits.
  Reply send_code(const nlohmann::json& request, const std::string& client);
  Reply verify(const nlohmann::json& request, const std::string& client);
  // A refresh token presented again within the store's reuse window after its first use gets the same answer, so
  // that an answer lost on the way (a dropped connection, two tabs renewing at once, a crash after the rotation
  // was saved) does not sign the user out.
  Reply refresh(const nlohmann::json& request);
  // `scope`: "global" (every session of the user; the default, as the hosted service has it), "local" (this
  // session) or "others" (every other session).
  Reply logout(std::string_view access_token, std::string_view scope);
  Reply user(std::string_view access_token);

 private:
  Reply session_reply(const User& user, const std::string& session_id, const std::string& refresh_token) const;
  std::string code_digest(const std::string& email, std::string_view code) const;
  // Prunes the store at most once a second, from whichever request comes first.
  void prune_now_and_then(std::int64_t now);
  // Returns once the signed-out sessions committed so far are where murmelo-proxy reads them.
  bool publish_revoked_sessions();
  Status write_revoked_sessions();

  AuthSettings settings_;
  std::unique_ptr<AuthStore> store_;
  UnixClock clock_;
  CodeSink sink_;
  std::atomic<std::int64_t> last_prune_ = 0;
  // One rewrite at a time, each from the store as it is then, for every sign-out committed before it began: the
  // file never goes back to an older list, and sign-outs arriving together share a rewrite.
  CoalescedWork revoked_published_{[this] { return write_revoked_sessions(); }};
};

}  // namespace murmelo::server::auth
