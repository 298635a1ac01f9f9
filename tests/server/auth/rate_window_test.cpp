/*
 * Checks a sliding limit per key by passing the times in directly.
 */
#include "auth/rate_window.h"

#include <gtest/gtest.h>

namespace murmelo::server::auth {
namespace {

TEST(RateWindow, SlidesAndTellsHowLongToWait) {
  RateWindow window({3, 100});
  for (const std::int64_t at : {0, 10, 20}) {
    EXPECT_EQ(window.wait_seconds("k", at), 0) << at;
    window.record("k", at);
  }
  EXPECT_EQ(window.wait_seconds("k", 30), 70) << "until the first of the three leaves the window";
  EXPECT_EQ(window.wait_seconds("other", 30), 0) << "keys are counted apart";
  EXPECT_EQ(window.wait_seconds("k", 100), 0);
  window.record("k", 100);
  // The entry at 0 has left, so 10, 20 and 100 count; 10 leaves at 110, five seconds after 105.
  EXPECT_EQ(window.wait_seconds("k", 105), 5);
}

TEST(RateWindow, NoLimitAtZero) {
  RateWindow window({0, 100});
  for (int i = 0; i < 1000; ++i) window.record("k", 0);
  EXPECT_EQ(window.wait_seconds("k", 0), 0);
}

}  // namespace
}  // namespace murmelo::server::auth
