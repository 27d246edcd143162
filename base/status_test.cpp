#include "base/status.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace lumerin {
namespace {

TEST(Status, DefaultIsSuccessWithoutMessage) {
  const Status status;
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(status.message(), "");
}

TEST(Status, ErrorKeepsItsMessageAndNeverHasAnEmptyOne) {
  EXPECT_EQ(Status::Error("disk full").message(), "disk full");
  const Status unexplained = Status::Error("");
  EXPECT_FALSE(unexplained.ok());
  EXPECT_EQ(unexplained.message(), "unknown error");
}

TEST(StatusOr, HoldsAValueOrTheReasonForNone) {
  const StatusOr<int> value = 42;
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, 42);
  EXPECT_TRUE(value.status().ok());

  const StatusOr<int> failure = Status::Error("no such code");
  EXPECT_FALSE(failure.ok());
  EXPECT_EQ(failure.status().message(), "no such code");
}

TEST(StatusOr, MovesOutAValueThatCannotBeCopied) {
  StatusOr<std::unique_ptr<std::string>> owned = std::make_unique<std::string>("kept");
  ASSERT_TRUE(owned.ok());
  const std::unique_ptr<std::string> taken = std::move(owned).value();
  EXPECT_EQ(*taken, "kept");
}

}  // namespace
}  // namespace lumerin
