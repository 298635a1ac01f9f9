/*
 * Tests which web origins are allowed, by asking one policy, built with a single extra origin,
 * about a table of them.
 */
#include "common/origin_policy.h"

#include <gtest/gtest.h>

namespace murmelo::server {
namespace {

TEST(OriginPolicy, AllowsTheAppAndLoopbackPagesOnly) {
  const OriginPolicy policy({"https://extra.example"});
  const struct {
    const char* origin;
    bool allowed;
  } cases[] = {
      {"murmelo://app", true},
      {"http://127.0.0.1:5173", true},
      {"http://localhost:8080", true},
      {"http://localhost", true},
      {"https://extra.example", true},
      {"https://extra.example.evil", false},
      {"http://127.0.0.1.evil.com", false},
      {"http://localhost:8080.evil.com", false},
      {"https://localhost:8080", false},
      {"http://192.168.1.5:8080", false},
      {"murmelo://app.evil", false},
      {"null", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(policy.allows(c.origin), c.allowed) << c.origin;
}

}  // namespace
}  // namespace murmelo::server
