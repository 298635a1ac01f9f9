#include "auth/rate_window.h"

#include <algorithm>

namespace murmelo::server::auth {

std::int64_t RateWindow::wait_seconds(const std::string& key, std::int64_t now) {
  if (rule_.limit <= 0) return 0;
  forget_old_keys(now);
  const auto found = events_.find(key);
  if (found == events_.end()) return 0;
  auto& times = found->second;
  while (!times.empty() && times.front() + rule_.window_seconds <= now) times.pop_front();
  if (static_cast<int>(times.size()) < rule_.limit) return 0;
  return std::max<std::int64_t>(1, times.front() + rule_.window_seconds - now);
}

void RateWindow::record(const std::string& key, std::int64_t now) {
  if (rule_.limit <= 0) return;
  auto& times = events_[key];
  times.push_back(now);
  // Only the newest `limit` events can decide a refusal.
  while (static_cast<int>(times.size()) > rule_.limit) times.pop_front();
}

void RateWindow::forget_old_keys(std::int64_t now) {
  if (now < last_sweep_ + rule_.window_seconds) return;
  last_sweep_ = now;
  std::erase_if(events_, [&](const auto& item) {
    return item.second.empty() || item.second.back() + rule_.window_seconds <= now;
  });
}

}  // namespace murmelo::server::auth
