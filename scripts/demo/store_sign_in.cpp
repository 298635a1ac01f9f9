// murmelo-demo-sign-in: stores a session of the sign-in service in this user's settings the way the capsule keeps
// its own (the tokens sealed by the user's credential vault), so that a capsule started afterwards is signed in.
// Reads the service's /auth/v1/verify answer on standard input. Used by scripts/run.sh on a machine without a
// display, where nobody could type a code into the capsule.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "services/settings_access.h"

int main() {
  using namespace murmelo;
  const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  const auto session = nlohmann::json::parse(input, nullptr, false);
  if (!session.is_object() || !session.value("access_token", nlohmann::json()).is_string() ||
      !session.value("refresh_token", nlohmann::json()).is_string()) {
    std::fprintf(stderr, "murmelo-demo-sign-in: standard input holds no session of the sign-in service\n");
    return 1;
  }
  auto store = services::user_settings_store();
  if (!store) {
    std::fprintf(stderr, "murmelo-demo-sign-in: %s\n", services::kNoSettingsFolderError);
    return 1;
  }
  const std::string email = session.contains("user") && session["user"].is_object()
                                ? session["user"].value("email", std::string())
                                : std::string();
  const std::string expires = session.value("expires_at", nlohmann::json()).is_number()
                                  ? std::to_string(session["expires_at"].get<long long>())
                                  : std::string();
  for (const auto& [key, value] : {std::pair<const char*, std::string>{"sb_access", session["access_token"]},
                                   {"sb_refresh", session["refresh_token"]},
                                   {"sb_expires", expires},
                                   {"sb_email", email}}) {
    if (auto stored = store->set_text(key, value); !stored) {
      std::fprintf(stderr, "murmelo-demo-sign-in: %s: %s\n", key, stored.error().c_str());
      return 1;
    }
  }
  return 0;
}
