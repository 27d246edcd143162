/*
 * Checks that a body buffer grows in bounded steps up to its limit, that the budget refuses bodies
 * past the total or a client's share, and that destroying buffers gives every charged byte back.
 */
#include "service/http/body_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace lumerin {
namespace {

TEST(BodyBuffer, GrowsInStepsNeverPastTheDeclaredLength) {
  BodyBudget budget(1 << 20);
  BodyBuffer body(budget, "4:a", 60000);
  const std::string piece(1000, 'x');
  std::size_t lastCapacity = 0;
  int steps = 0;
  for (int i = 0; i < 60; ++i) {
    ASSERT_EQ(body.Append(piece), BodyBuffer::Appended::kOk) << i;
    EXPECT_LE(body.capacity(), 60000u);
    // Capacity stays within twice the content, or within the first step while the body is small.
    EXPECT_LE(body.capacity(), std::max<std::size_t>(2 * body.view().size(), 4096)) << i;
    if (body.capacity() != lastCapacity) ++steps;
    lastCapacity = body.capacity();
  }
  EXPECT_EQ(body.view(), std::string(60000, 'x'));
  // Capacity goes 4096, 8192, 16384, 32768, then stops at 60000: five steps.
  EXPECT_LE(steps, 6);
  EXPECT_EQ(body.Append("y"), BodyBuffer::Appended::kTooLong);
  EXPECT_EQ(body.view().size(), 60000u);
}

TEST(BodyBuffer, SmallBodyOfALargeDeclaredLengthStaysSmall) {
  BodyBudget budget(1 << 20);
  BodyBuffer body(budget, "4:a", 65536);
  ASSERT_EQ(body.Append(std::string(100, 'x')), BodyBuffer::Appended::kOk);
  EXPECT_LE(body.capacity(), BodyBuffer::kFirstStep);
}

TEST(BodyBuffer, BudgetBoundsAllBodiesAndIsGivenBack) {
  BodyBudget budget(100000);
  {
    BodyBuffer declared(budget, "4:a", 65536);
    ASSERT_TRUE(declared.ChargeLimit());
    EXPECT_EQ(budget.taken(), 65536u);
    BodyBuffer second(budget, "4:b", 65536);
    // 65536 + 65536 passes the limit of 100000, so the second charge is refused.
    EXPECT_FALSE(second.ChargeLimit()) << "two declared 64 KiB bodies do not fit";
    ASSERT_EQ(declared.Append(std::string(65536, 'x')), BodyBuffer::Appended::kOk);
    EXPECT_EQ(budget.taken(), 65536u) << "appending what was declared takes nothing more";

    BodyBuffer undeclared(budget, "4:c", 65536);
    // This first append reserves and charges exactly 20000 (85536 in all); the next needs 40000,
    // so 20000 more, reaching 105536, past 100000.
    ASSERT_EQ(undeclared.Append(std::string(20000, 'x')), BodyBuffer::Appended::kOk);
    EXPECT_EQ(undeclared.Append(std::string(20000, 'x')), BodyBuffer::Appended::kOverBudget);
    EXPECT_EQ(undeclared.view().size(), 20000u);
  }
  // Leaving the scope destroys all three buffers, each giving back what it charged.
  EXPECT_EQ(budget.taken(), 0u);
}

TEST(BodyBudget, OneAddressHoldsItsShareTheOthersTheRest) {
  BodyBudget budget(16 << 20);
  ASSERT_EQ(budget.share(), 2u << 20);
  std::vector<std::unique_ptr<BodyBuffer>> bodies;
  const auto declare = [&](const std::string& client) {
    bodies.push_back(std::make_unique<BodyBuffer>(budget, client, 65536));
    return bodies.back()->ChargeLimit();
  };
  // 32 bodies of 65536 bytes make exactly the 2 MiB share.
  for (int i = 0; i < 32; ++i) ASSERT_TRUE(declare("4:a")) << i;
  EXPECT_FALSE(declare("4:a")) << "past its share";
  BodyBuffer undeclared(budget, "4:a", 65536);
  // Even five bytes need a 4096-byte first step, which the full share cannot take.
  EXPECT_EQ(undeclared.Append("url=x"), BodyBuffer::Appended::kOverBudget);
  EXPECT_EQ(budget.takenBy("4:a"), 2u << 20);

  for (int client = 1; client < 8; ++client) {
    for (int i = 0; i < 32; ++i) {
      ASSERT_TRUE(declare("4:" + std::to_string(client))) << client << " " << i;
    }
  }
  // Eight addresses of 2 MiB each fill the 16 MiB budget.
  EXPECT_EQ(budget.taken(), 16u << 20);
  EXPECT_FALSE(declare("4:new")) << "eight shares fill the budget";
  bodies.clear();
  EXPECT_EQ(budget.taken(), 0u);
  EXPECT_EQ(budget.takenBy("4:a"), 0u);
}

TEST(BodyBudget, ShareIsAnEighthAtLeast1MiBAtMostTheWhole) {
  const struct {
    std::size_t limit;
    std::size_t share;
  } cases[] = {{16 << 20, 2 << 20}, {64 << 20, 8 << 20}, {4 << 20, 1 << 20}, {100000, 100000}};
  for (const auto& c : cases) EXPECT_EQ(BodyBudget(c.limit).share(), c.share) << c.limit;
}

}  // namespace
}  // namespace lumerin
