#include "core/app_config.h"

#include "app_config_values.h"

namespace murmelo {

const AppConfig& build_app_config() {
  static const AppConfig config{build::kRegion, build::kWorkerUrl, build::kSiteUrl, build::kSupabaseUrl,
                                build::kSupabaseKey};
  return config;
}

std::string app_version() { return build::kVersion; }

nlohmann::json app_config_json(const AppConfig& config) {
  // nlohmann's objects are ordered maps, so the members come out sorted by name.
  return {{"region", config.region},
          {"siteUrl", config.site_url},
          {"supabaseKey", config.supabase_key},
          {"supabaseUrl", config.supabase_url},
          {"workerUrl", config.worker_url}};
}

}  // namespace murmelo
