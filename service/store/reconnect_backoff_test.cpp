#include "service/store/reconnect_backoff.h"

#include <gtest/gtest.h>

namespace lumerin {
namespace {

using std::chrono::milliseconds;

TEST(ReconnectBackoff, DoublesTheWaitUpToTwoSecondsAndStartsOverAfterASuccess) {
  ReconnectBackoff backoff;
  const ReconnectBackoff::Clock::time_point start{};
  EXPECT_TRUE(backoff.MayTry(start));
  // The waits after each failed attempt: 50, 100, ... ms, then 2 s for good.
  const int expectedMs[] = {50, 100, 200, 400, 800, 1600, 2000, 2000};
  ReconnectBackoff::Clock::time_point now = start;
  for (const int waitMs : expectedMs) {
    backoff.Failed(now);
    EXPECT_FALSE(backoff.MayTry(now + milliseconds(waitMs - 1))) << waitMs;
    now += milliseconds(waitMs);
    EXPECT_TRUE(backoff.MayTry(now)) << waitMs;
  }
  backoff.Succeeded();
  EXPECT_TRUE(backoff.MayTry(start));
  backoff.Failed(now);
  EXPECT_EQ(backoff.NextTry(), now + milliseconds(50));
}

}  // namespace
}  // namespace lumerin
