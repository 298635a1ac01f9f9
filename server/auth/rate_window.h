#pragma once
// At most so many events per key within a sliding window: the building block of the sign-in limits. Keys whose
// events have all left the window are forgotten, so memory follows the recent traffic only.
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

namespace murmelo::server::auth {

struct RateRule {
  int limit = 0;  // events allowed within the window; 0 means no limit
  std::int64_t window_seconds = 3600;
};

class RateWindow {
 public:
  explicit RateWindow(RateRule rule) : rule_(rule) {}

  // Seconds until the key may have another event; 0 when it may have one now.
  std::int64_t wait_seconds(const std::string& key, std::int64_t now);
  void record(const std::string& key, std::int64_t now);

 private:
  void forget_old_keys(std::int64_t now);

  RateRule rule_;
  std::unordered_map<std::string, std::deque<std::int64_t>> events_;
  std::int64_t last_sweep_ = 0;
};

}  // namespace murmelo::server::auth
