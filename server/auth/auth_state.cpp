#include "auth/auth_state.h"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <iterator>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"

namespace murmelo::server::auth {
namespace {

constexpr int kFormatVersion = 1;

template <typename Items, typename Predicate>
auto* find_in(Items& items, Predicate matches) {
  const auto found = std::find_if(items.begin(), items.end(), matches);
  return found == items.end() ? nullptr : &*found;
}

// The file is rewritten on every change, so it is written straight as text: building a JSON tree of every
// session first cost more than the write itself.
std::string json_text(std::string_view text) { return nlohmann::json(text).dump(); }

void append_json(std::string& out, const User& user) {
  out += "{\"created_at\":" + std::to_string(user.created_at) + ",\"email\":" + json_text(user.email) +
         ",\"id\":" + json_text(user.id) + ",\"last_sign_in_at\":" + std::to_string(user.last_sign_in_at) + "}";
}

void append_json(std::string& out, const Session& session) {
  out += "{\"created_at\":" + std::to_string(session.created_at) + ",\"id\":" + json_text(session.id) +
         ",\"refresh_token_hash\":" + json_text(session.refresh_token_hash) +
         ",\"refreshed_at\":" + std::to_string(session.refreshed_at) + ",\"user_id\":" + json_text(session.user_id) +
         "}";
}

template <typename Items>
void append_list(std::string& out, std::string_view name, const Items& items) {
  out += ",\"";
  out += name;
  out += "\":[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    append_json(out, items[i]);
  }
  out += ']';
}

// Times are whole seconds; a fraction or an exponent such as 1e300 would not even convert to one.
bool whole_numbers(const nlohmann::json& item, std::initializer_list<const char*> names) {
  return std::all_of(names.begin(), names.end(),
                     [&item](const char* name) { return item.at(name).is_number_integer(); });
}

Error damaged(const std::filesystem::path& file, const std::string& what) {
  return fail(file.string() + " is damaged (" + what + "); move it aside to start afresh");
}

}  // namespace

Result<AuthState> AuthState::load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return AuthState{};
    return fail("cannot read " + file.string());
  }
  std::string text;
  try {
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    // The stream buffer throws on a read error (a folder in the file's place) instead of setting badbit.
    in.setstate(std::ios::badbit);
  }
  if (in.bad()) return fail("cannot read " + file.string() + " (is it a folder?)");
  try {
    const auto json = nlohmann::json::parse(text);
    const auto& version = json.at("version");
    if (!version.is_number_integer() || version.get<std::int64_t>() != kFormatVersion) {
      return fail(file.string() + " has an unknown format");
    }
    AuthState state;
    for (const auto& item : json.at("users")) {
      if (!whole_numbers(item, {"created_at", "last_sign_in_at"})) return damaged(file, "a user's time");
      state.users_.push_back({item.at("id").get<std::string>(), item.at("email").get<std::string>(),
                              item.at("created_at").get<std::int64_t>(),
                              item.at("last_sign_in_at").get<std::int64_t>()});
    }
    for (const auto& item : json.at("sessions")) {
      if (!whole_numbers(item, {"created_at", "refreshed_at"})) return damaged(file, "a session's time");
      state.sessions_.push_back({item.at("id").get<std::string>(), item.at("user_id").get<std::string>(),
                                 item.at("refresh_token_hash").get<std::string>(),
                                 item.at("created_at").get<std::int64_t>(),
                                 item.at("refreshed_at").get<std::int64_t>()});
    }
    // Absent from files written before sign-outs were remembered.
    state.revoked_ = revoked_sessions_from_json(json.value("revoked", nlohmann::json::array()));
    return state;
  } catch (const nlohmann::json::exception& error) {
    return damaged(file, error.what());
  }
}

Status AuthState::save(const std::filesystem::path& file) const {
  std::string text = "{\"revoked\":" + revoked_sessions_json(revoked_).dump();
  text.reserve(text.size() + 160 * sessions_.size() + 120 * users_.size());
  append_list(text, "sessions", sessions_);
  append_list(text, "users", users_);
  text += ",\"version\":" + std::to_string(kFormatVersion) + "}\n";
  return replace_file_atomically(file, text);
}

const User* AuthState::user_by_email(const std::string& email) const {
  return find_in(users_, [&](const User& u) { return u.email == email; });
}

const User* AuthState::user_by_id(const std::string& id) const {
  return find_in(users_, [&](const User& u) { return u.id == id; });
}

User* AuthState::mutable_user(const std::string& id) {
  return find_in(users_, [&](const User& u) { return u.id == id; });
}

User& AuthState::add_user(User user) { return users_.emplace_back(std::move(user)); }

Session* AuthState::session_by_refresh_hash(const std::string& hash) {
  return find_in(sessions_, [&](const Session& s) { return s.refresh_token_hash == hash; });
}

const Session* AuthState::session_by_id(const std::string& id) const {
  return find_in(sessions_, [&](const Session& s) { return s.id == id; });
}

Session& AuthState::add_session(Session session) { return sessions_.emplace_back(std::move(session)); }

std::vector<std::string> AuthState::session_ids_of_user(const std::string& user_id) const {
  std::vector<std::string> ids;
  for (const auto& session : sessions_) {
    if (session.user_id == user_id) ids.push_back(session.id);
  }
  return ids;
}

bool AuthState::revoke_session(const std::string& id, std::int64_t tokens_valid_until) {
  if (std::erase_if(sessions_, [&](const Session& s) { return s.id == id; }) == 0) return false;
  revoked_.push_back({id, tokens_valid_until});
  return true;
}

bool AuthState::prune(std::int64_t now, std::int64_t idle_limit_seconds) {
  const auto idle = std::erase_if(sessions_, [&](const Session& s) { return s.refreshed_at + idle_limit_seconds <= now; });
  const auto over = std::erase_if(revoked_, [&](const RevokedSession& r) { return r.until <= now; });
  return idle + over > 0;
}

}  // namespace murmelo::server::auth
