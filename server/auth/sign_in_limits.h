#pragma once
// How often codes may be mailed and guessed, beyond the per-code rules of the OTP book: per address (one mailbox
// cannot be flooded, and its codes cannot be guessed code after code), per client address (one caller cannot
// spray many mailboxes or guess across them), and for the whole service (a cap on the mail it sends).
#include <cstdint>
#include <string>

#include "auth/rate_window.h"

namespace murmelo::server::auth {

struct SignInLimitRules {
  RateRule codes_per_address{10, 3600};
  RateRule codes_per_client{30, 3600};
  RateRule codes_overall{60, 60};
  RateRule wrong_codes_per_address{10, 3600};
  RateRule wrong_codes_per_client{30, 3600};
};

// Not locked itself: a caller checks, acts and counts under one lock of its own, so that parallel requests cannot
// all pass the check before any of them is counted.
class SignInLimits {
 public:
  explicit SignInLimits(SignInLimitRules rules);

  // Seconds before this client may have a code sent to this address (0: it may now).
  std::int64_t code_wait(const std::string& address, const std::string& client, std::int64_t now);
  void count_code(const std::string& address, const std::string& client, std::int64_t now);
  // Seconds before this client may try a code for this address (0: it may now).
  std::int64_t verify_wait(const std::string& address, const std::string& client, std::int64_t now);
  void count_wrong_code(const std::string& address, const std::string& client, std::int64_t now);

 private:
  RateWindow codes_per_address_;
  RateWindow codes_per_client_;
  RateWindow codes_overall_;
  RateWindow wrong_codes_per_address_;
  RateWindow wrong_codes_per_client_;
};

}  // namespace murmelo::server::auth
