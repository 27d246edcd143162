#include "service/http/body_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace lumerin {
namespace {

TEST(BodyBuffer, GrowsInStepsNeverPastTheDeclaredLength) {
  BodyBudget budget(1 << 20);
  BodyBuffer body(budget, 60000);
  const std::string piece(1000, 'x');
  std::size_t lastCapacity = 0;
  int steps = 0;
  for (int i = 0; i < 60; ++i) {
    ASSERT_EQ(body.Append(piece), BodyBuffer::Appended::kOk) << i;
    EXPECT_LE(body.capacity(), 60000u);
    EXPECT_LE(body.capacity(), std::max<std::size_t>(2 * body.view().size(), 4096)) << i;
    if (body.capacity() != lastCapacity) ++steps;
    lastCapacity = body.capacity();
  }
  EXPECT_EQ(body.view(), std::string(60000, 'x'));
  EXPECT_LE(steps, 6);
  EXPECT_EQ(body.Append("y"), BodyBuffer::Appended::kTooLong);
  EXPECT_EQ(body.view().size(), 60000u);
}

TEST(BodyBuffer, SmallBodyOfALargeDeclaredLengthStaysSmall) {
  BodyBudget budget(1 << 20);
  BodyBuffer body(budget, 65536);
  ASSERT_EQ(body.Append(std::string(100, 'x')), BodyBuffer::Appended::kOk);
  EXPECT_LE(body.capacity(), BodyBuffer::kFirstStep);
}

TEST(BodyBuffer, BudgetBoundsAllBodiesAndIsGivenBack) {
  BodyBudget budget(100000);
  {
    BodyBuffer declared(budget, 65536);
    ASSERT_TRUE(declared.ChargeLimit());
    EXPECT_EQ(budget.taken(), 65536u);
    BodyBuffer second(budget, 65536);
    EXPECT_FALSE(second.ChargeLimit()) << "two declared 64 KiB bodies do not fit";
    ASSERT_EQ(declared.Append(std::string(65536, 'x')), BodyBuffer::Appended::kOk);
    EXPECT_EQ(budget.taken(), 65536u) << "appending what was declared takes nothing more";

    BodyBuffer undeclared(budget, 65536);
    ASSERT_EQ(undeclared.Append(std::string(20000, 'x')), BodyBuffer::Appended::kOk);
    EXPECT_EQ(undeclared.Append(std::string(20000, 'x')), BodyBuffer::Appended::kOverBudget);
    EXPECT_EQ(undeclared.view().size(), 20000u);
  }
  EXPECT_EQ(budget.taken(), 0u);
}

}  // namespace
}  // namespace lumerin
