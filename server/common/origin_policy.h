#pragma once
// Which web origins may call the services: the capsule's own scheme, the loopback pages of the tests, and any
// origin the operator adds.
#include <string>
#include <string_view>
#include <vector>

namespace murmelo::server {

inline constexpr std::string_view kAppOrigin = "murmelo://app";

class OriginPolicy {
 public:
  explicit OriginPolicy(std::vector<std::string> extra_origins);
  bool allows(std::string_view origin) const;

 private:
  std::vector<std::string> extra_origins_;
};

}  // namespace murmelo::server
