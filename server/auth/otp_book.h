#pragma once
// One-time sign-in codes in memory: six digits, valid for a few minutes, at most one per address per minute,
// burnt after too many wrong tries.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace murmelo::server::auth {

using UnixClock = std::function<std::int64_t()>;

struct OtpRules {
  std::int64_t lifetime_seconds = 300;
  std::int64_t resend_interval_seconds = 60;
  int max_wrong_tries = 5;
};

struct IssuedCode {
  std::string code;
};
struct TooSoon {
  std::int64_t wait_seconds;
};

struct RedeemedCode {
  bool may_create_user;
};

class OtpBook {
 public:
  OtpBook(OtpRules rules, UnixClock clock);

  // A new code for the address, replacing any earlier one, unless the last was issued too recently.
  std::variant<IssuedCode, TooSoon> issue(const std::string& email, bool may_create_user);
  // The right, unexpired code is used up; a wrong one counts against the address's current code.
  std::optional<RedeemedCode> redeem(const std::string& email, std::string_view code);
  // Takes back a code that could not be delivered, so that the address may ask again at once.
  void withdraw(const std::string& email);

 private:
  struct Entry {
    std::string code;  // empty once used or burnt; the entry then only holds the resend interval
    std::int64_t issued_at;
    int wrong_tries;
    bool may_create_user;
  };
  void drop_stale_entries(std::int64_t now);

  OtpRules rules_;
  UnixClock clock_;
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

std::string random_six_digit_code();

}  // namespace murmelo::server::auth
