#include "auth/otp_book.h"

#include <cstring>

#include "common/crypto.h"

namespace murmelo::server::auth {

std::string random_six_digit_code() {
  // Rejection sampling keeps every code equally likely: 4294 * 10^6 is the largest multiple below 2^32.
  constexpr std::uint32_t kLimit = 4'294'000'000u;
  std::uint32_t value = kLimit;
  while (value >= kLimit) {
    const std::string bytes = random_bytes(sizeof value);
    std::memcpy(&value, bytes.data(), sizeof value);
  }
  std::string code = std::to_string(value % 1'000'000u);
  return std::string(6 - code.size(), '0') + code;
}

OtpBook::OtpBook(OtpRules rules, UnixClock clock) : rules_(rules), clock_(std::move(clock)) {}

std::variant<IssuedCode, TooSoon> OtpBook::issue(const std::string& email, bool may_create_user) {
  const std::lock_guard lock(mutex_);
  const std::int64_t now = clock_();
  drop_stale_entries(now);
  if (const auto found = entries_.find(email); found != entries_.end()) {
    const std::int64_t next_allowed = found->second.issued_at + rules_.resend_interval_seconds;
    if (now < next_allowed) return TooSoon{next_allowed - now};
  }
  Entry entry{random_six_digit_code(), now, 0, may_create_user};
  IssuedCode issued{entry.code};
  entries_.insert_or_assign(email, std::move(entry));
  return issued;
}

std::optional<RedeemedCode> OtpBook::redeem(const std::string& email, std::string_view code) {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(email);
  if (found == entries_.end()) return std::nullopt;
  Entry& entry = found->second;
  if (entry.code.empty() || clock_() >= entry.issued_at + rules_.lifetime_seconds) return std::nullopt;
  if (!equal_in_constant_time(entry.code, code)) {
    if (++entry.wrong_tries >= rules_.max_wrong_tries) entry.code.clear();
    return std::nullopt;
  }
  entry.code.clear();
  return RedeemedCode{entry.may_create_user};
}

void OtpBook::withdraw(const std::string& email) {
  const std::lock_guard lock(mutex_);
  entries_.erase(email);
}

void OtpBook::drop_stale_entries(std::int64_t now) {
  const std::int64_t keep_for = std::max(rules_.lifetime_seconds, rules_.resend_interval_seconds);
  std::erase_if(entries_, [&](const auto& item) { return now >= item.second.issued_at + keep_for; });
}

}  // namespace murmelo::server::auth
