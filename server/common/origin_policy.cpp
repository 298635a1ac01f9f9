#include "common/origin_policy.h"

#include <algorithm>
#include <regex>

namespace murmelo::server {

OriginPolicy::OriginPolicy(std::vector<std::string> extra_origins) : extra_origins_(std::move(extra_origins)) {}

bool OriginPolicy::allows(std::string_view origin) const {
  static const std::regex kLoopbackPage(R"(http://(127\.0\.0\.1|localhost)(:[0-9]{1,5})?)");
  if (origin == kAppOrigin) return true;
  if (std::find(extra_origins_.begin(), extra_origins_.end(), origin) != extra_origins_.end()) return true;
  return std::regex_match(origin.begin(), origin.end(), kLoopbackPage);
}

}  // namespace murmelo::server
