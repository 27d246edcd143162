/*
 * Exercises ConnectionLimit admission with a total of 10 and a reserve of 4 for addresses holding
 * fewer than 2. It also covers descriptors counted twice and releases of descriptors never
 * counted. The descriptor numbers are made up; no sockets are opened.
 */
#include "service/http/connection_limit.h"

#include <gtest/gtest.h>

#include <string>

namespace lumerin {
namespace {

// 10 connections in all, the last 4 kept for addresses holding fewer than 2.
ConnectionLimit::Limits SmallLimits() { return {10, 4, 2}; }

TEST(ConnectionLimit, HeavyAddressesFillAllButTheReserveLightOnesTheRest) {
  ConnectionLimit limit(SmallLimits());
  int fd = 100;
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(limit.Admit(fd++, i < 3 ? "4:a" : "4:b")) << i;
  // With 6 open, 6 + 4 >= 10, so only light addresses pass, and "4:a" holds 3, not fewer than 2.
  EXPECT_FALSE(limit.Admit(fd, "4:a")) << "the reserve is not for an address holding 3";
  EXPECT_FALSE(limit.Admit(fd, "4:b"));
  EXPECT_TRUE(limit.Admit(fd++, "4:c")) << "a new address takes from the reserve";
  EXPECT_TRUE(limit.Admit(fd++, "4:c")) << "and while it holds fewer than 2";
  // 8 open and 8 + 4 >= 10, while "4:c" now holds 2, so it counts as heavy.
  EXPECT_FALSE(limit.Admit(fd, "4:c"));
  EXPECT_TRUE(limit.Admit(fd++, "4:d"));
  EXPECT_TRUE(limit.Admit(fd++, "4:e"));
  EXPECT_EQ(limit.open(), 10u);
  EXPECT_FALSE(limit.Admit(fd, "4:f")) << "nobody past the total";

  limit.Release(100);
  EXPECT_EQ(limit.open(), 9u);
  // 9 open after the release, 9 + 4 >= 10, and "4:a" still holds 2.
  EXPECT_FALSE(limit.Admit(fd, "4:a")) << "still inside the reserve";
  EXPECT_TRUE(limit.Admit(fd++, "4:f"));
  for (int released = 100; released < fd; ++released) limit.Release(released);
  EXPECT_EQ(limit.open(), 0u);
  EXPECT_TRUE(limit.Admit(200, "4:a")) << "everything given back";
}

TEST(ConnectionLimit, ADescriptorCountedAgainReplacesItsDroppedConnection) {
  ConnectionLimit limit(SmallLimits());
  ASSERT_TRUE(limit.Admit(7, "4:a"));
  // Admit forgets fd 7's earlier entry first, so the count stays at 1 and "4:a" drops to zero.
  ASSERT_TRUE(limit.Admit(7, "4:b")) << "fd 7 was dropped without a release and reused";
  EXPECT_EQ(limit.open(), 1u);
  limit.Release(7);
  limit.Release(7);
  limit.Release(8);
  EXPECT_EQ(limit.open(), 0u) << "releasing what is not counted changes nothing";
  for (int fd = 10; fd < 16; ++fd) ASSERT_TRUE(limit.Admit(fd, "4:c")) << fd;
  // 6 open keeps the reserve in force: "4:a" passes at 0 and 1 held and is refused at 2.
  EXPECT_TRUE(limit.Admit(20, "4:a")) << "4:a holds nothing since fd 7 moved on";
  EXPECT_TRUE(limit.Admit(21, "4:a"));
  EXPECT_FALSE(limit.Admit(22, "4:a"));
}

}  // namespace
}  // namespace lumerin
