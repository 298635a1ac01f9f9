// The build's service configuration: one region and its service addresses, fixed when the program is built.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace murmelo {

struct AppConfig {
  std::string region;
  std::string worker_url;
  std::string site_url;
  std::string supabase_url;
  std::string supabase_key;
};

const AppConfig& build_app_config();
std::string app_version();
// What get_app_config answers: the five texts, members sorted by name.
nlohmann::json app_config_json(const AppConfig& config);

}  // namespace murmelo
