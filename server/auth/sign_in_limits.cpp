#include "auth/sign_in_limits.h"

#include <algorithm>

namespace murmelo::server::auth {
namespace {

// The whole service counts under one key.
const std::string kEveryone;

}  // namespace

SignInLimits::SignInLimits(SignInLimitRules rules)
    : codes_per_address_(rules.codes_per_address),
      codes_per_client_(rules.codes_per_client),
      codes_overall_(rules.codes_overall),
      wrong_codes_per_address_(rules.wrong_codes_per_address),
      wrong_codes_per_client_(rules.wrong_codes_per_client) {}

std::int64_t SignInLimits::code_wait(const std::string& address, const std::string& client, std::int64_t now) {
  return std::max({codes_per_address_.wait_seconds(address, now), codes_per_client_.wait_seconds(client, now),
                   codes_overall_.wait_seconds(kEveryone, now)});
}

void SignInLimits::count_code(const std::string& address, const std::string& client, std::int64_t now) {
  codes_per_address_.record(address, now);
  codes_per_client_.record(client, now);
  codes_overall_.record(kEveryone, now);
}

std::int64_t SignInLimits::verify_wait(const std::string& address, const std::string& client, std::int64_t now) {
  return std::max(wrong_codes_per_address_.wait_seconds(address, now),
                  wrong_codes_per_client_.wait_seconds(client, now));
}

void SignInLimits::count_wrong_code(const std::string& address, const std::string& client, std::int64_t now) {
  wrong_codes_per_address_.record(address, now);
  wrong_codes_per_client_.record(client, now);
}

}  // namespace murmelo::server::auth
