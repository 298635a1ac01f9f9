#include "common/revoked_sessions.h"

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "base/log.h"

namespace murmelo::server {
namespace {

bool same_file_state(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

std::filesystem::path revoked_sessions_file(const std::filesystem::path& jwt_secret_file) {
  return jwt_secret_file.string() + ".revoked";
}

nlohmann::json revoked_sessions_json(const std::vector<RevokedSession>& sessions) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& session : sessions) list.push_back({{"session_id", session.session_id}, {"until", session.until}});
  return list;
}

std::vector<RevokedSession> revoked_sessions_from_json(const nlohmann::json& list) {
  std::vector<RevokedSession> sessions;
  for (const auto& item : list) {
    sessions.push_back({item.at("session_id").get<std::string>(), item.at("until").get<std::int64_t>()});
  }
  return sessions;
}

std::string revoked_sessions_text(const std::vector<RevokedSession>& sessions) {
  return nlohmann::json{{"revoked", revoked_sessions_json(sessions)}}.dump() + "\n";
}

Result<std::vector<RevokedSession>> parse_revoked_sessions(std::string_view text) {
  try {
    return revoked_sessions_from_json(nlohmann::json::parse(text).at("revoked"));
  } catch (const nlohmann::json::exception&) {
    return fail("the revoked-sessions list is damaged");
  }
}

bool RevokedSessionsWatcher::is_revoked(const std::string& session_id) {
  const std::lock_guard lock(mutex_);
  reload_if_changed();
  return revoked_.contains(session_id);
}

void RevokedSessionsWatcher::reload_if_changed() {
  struct stat now {};
  if (::stat(file_.c_str(), &now) != 0) {
    revoked_.clear();
    seen_any_ = false;
    return;
  }
  if (seen_any_ && same_file_state(now, seen_)) return;
  seen_ = now;
  seen_any_ = true;
  std::ifstream in(file_, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto parsed = parse_revoked_sessions(text);
  if (!parsed.ok()) {
    log_line(parsed.error() + "; the last good list stays in force");
    return;
  }
  revoked_.clear();
  for (const auto& session : parsed.value()) revoked_.insert(session.session_id);
}

}  // namespace murmelo::server
