#include "auth/auth_state.h"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <iterator>

#include <nlohmann/json.hpp>

namespace murmelo::auth {
namespace {

constexpr int kFormatVersion = 1;

template <typename Items, typename Predicate>
auto* find_in(Items& items, Predicate matches) {
  const auto found = std::find_if(items.begin(), items.end(), matches);
  return found == items.end() ? nullptr : &*found;
}

nlohmann::json to_json(const User& user) {
  return {{"created_at", user.created_at},
          {"email", user.email},
          {"id", user.id},
          {"last_sign_in_at", user.last_sign_in_at}};
}

nlohmann::json to_json(const Session& session) {
  return {{"created_at", session.created_at},
          {"id", session.id},
          {"refresh_token_hash", session.refresh_token_hash},
          {"refreshed_at", session.refreshed_at},
          {"user_id", session.user_id}};
}

// Times are whole seconds; a fraction or an exponent such as 1e300 would not even convert to one.
bool whole_numbers(const nlohmann::json& item, std::initializer_list<const char*> names) {
  return std::all_of(names.begin(), names.end(),
                     [&item](const char* name) { return item.at(name).is_number_integer(); });
}

Failure damaged(const std::filesystem::path& file, const std::string& what) {
  return Failure{file.string() + " is damaged (" + what + "); move it aside to start afresh"};
}

}  // namespace

Result<AuthState> AuthState::load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return AuthState{};
    return Failure{"cannot read " + file.string()};
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    const auto json = nlohmann::json::parse(text);
    const auto& version = json.at("version");
    if (!version.is_number_integer() || version.get<std::int64_t>() != kFormatVersion) {
      return Failure{file.string() + " has an unknown format"};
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
    return state;
  } catch (const nlohmann::json::exception& error) {
    return damaged(file, error.what());
  }
}

Result<Done> AuthState::save(const std::filesystem::path& file) const {
  nlohmann::json users = nlohmann::json::array();
  for (const auto& user : users_) users.push_back(to_json(user));
  nlohmann::json sessions = nlohmann::json::array();
  for (const auto& session : sessions_) sessions.push_back(to_json(session));
  const nlohmann::json json = {{"sessions", sessions}, {"users", users}, {"version", kFormatVersion}};
  return write_file_atomically(file, json.dump(1) + "\n", 0600);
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

Session& AuthState::add_session(Session session) { return sessions_.emplace_back(std::move(session)); }

bool AuthState::remove_session(const std::string& id) {
  return std::erase_if(sessions_, [&](const Session& s) { return s.id == id; }) > 0;
}

}  // namespace murmelo::auth
