/*
 * Drives RateLimiter with fixed time points instead of waiting, so each refill is an exact count.
 * kSmall allows 10 requests a second up to 20, and one miss token every 2 s up to 3, for at most
 * 100 addresses.
 */
#include "service/http/rate_limiter.h"

#include <gtest/gtest.h>

namespace lumerin {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr RateLimits kSmall{{10, 20}, {0.5, 3}, 100};

// Admits requests from `address` at `now` until one is refused; returns how
// many were admitted (at most 1000).
int AdmittedInARow(RateLimiter& limiter, const char* address, bool isQuery,
                   RateLimiter::Clock::time_point now) {
  int admitted = 0;
  while (admitted < 1000 && limiter.Admit(address, isQuery, now).admitted) ++admitted;
  return admitted;
}

TEST(RateLimiter, AdmitsTheBurstThenRefillsAtTheRate) {
  RateLimiter limiter(kSmall);
  const auto start = RateLimiter::Clock::now();
  EXPECT_EQ(AdmittedInARow(limiter, "a", false, start), 20);
  const RateLimiter::Verdict refused = limiter.Admit("a", false, start);
  EXPECT_FALSE(refused.admitted);
  EXPECT_EQ(refused.retryAfterSeconds, 1);
  // 500 ms at 10 a second regains exactly 5 tokens.
  EXPECT_EQ(AdmittedInARow(limiter, "a", false, start + milliseconds(500)), 5);
  EXPECT_EQ(AdmittedInARow(limiter, "a", false, start + seconds(60)), 20) << "never above burst";
  EXPECT_EQ(AdmittedInARow(limiter, "b", false, start), 20) << "another address is unaffected";
}

TEST(RateLimiter, MissesStopQueriesButNotCreates) {
  RateLimiter limiter(kSmall);
  const auto start = RateLimiter::Clock::now();
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(limiter.Admit("a", true, start).admitted) << "hits cost no miss";
    limiter.ReturnMissToken("a", start);
  }
  // The ten hits each gave their token back, so the miss bucket still holds all 3; these three
  // queries drain it.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(limiter.Admit("a", true, start).admitted);
  const RateLimiter::Verdict refused = limiter.Admit("a", true, start);
  EXPECT_FALSE(refused.admitted);
  EXPECT_EQ(refused.retryAfterSeconds, 2) << "one miss token every 2 s";
  // A create spends only a request token, and 7 of the 20 remain after the 13 admitted queries.
  EXPECT_TRUE(limiter.Admit("a", false, start).admitted) << "creates go on";
  EXPECT_TRUE(limiter.Admit("b", true, start).admitted);
  // After 2 s the empty miss bucket holds 1 token; the first query takes it before any other is
  // admitted.
  EXPECT_EQ(AdmittedInARow(limiter, "a", true, start + seconds(2)), 1)
      << "a refilled miss token admits one query, however many are sent at once";
}

TEST(RateLimiter, RuleWithoutRateIsNoLimit) {
  RateLimiter limiter(RateLimits{{0, 0}, {0, 0}, 1});
  const auto now = RateLimiter::Clock::now();
  // Admit returns before the table is touched, so maxAddresses of 1 does not stop a second
  // address.
  EXPECT_EQ(AdmittedInARow(limiter, "a", false, now), 1000);
  EXPECT_EQ(AdmittedInARow(limiter, "b", true, now), 1000);
}

TEST(RateLimiter, ForgetsRefilledAddressesAndBoundsTheTable) {
  RateLimiter limiter(RateLimits{{10, 20}, {1, 5}, 2});
  const auto start = RateLimiter::Clock::now();
  ASSERT_TRUE(limiter.Admit("a", false, start).admitted);
  ASSERT_TRUE(limiter.Admit("b", false, start).admitted);
  // a and b each spent a request token, so neither bucket is full and neither can be dropped to
  // make room for c.
  EXPECT_FALSE(limiter.Admit("c", false, start).admitted) << "both remembered addresses owe";
  // One second at 10 a second refills both to 20, so both are dropped and c fits.
  EXPECT_TRUE(limiter.Admit("c", false, start + seconds(1)).admitted) << "a and b refilled";
}

}  // namespace
}  // namespace lumerin
