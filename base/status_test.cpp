/*
 * Checks the contract of base/status.h: success has no message, every failure has words (its
 * code's name, or "unknown error" from Status::Error, when given none), each error helper is
 * matched by its own predicate and no other, and StatusOr holds either a value or a failed Status
 * and can give up a move-only value.
 */
#include "base/status.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace lumerin {
namespace {

TEST(Status, DefaultIsSuccessWithoutMessage) {
  const Status status;
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(status.code(), StatusCode::kOk);
  EXPECT_EQ(status.message(), "");
}

TEST(Status, ErrorKeepsItsMessageAndNeverHasAnEmptyOne) {
  EXPECT_EQ(Status::Error("disk full").message(), "disk full");
  EXPECT_EQ(Status::Error("disk full").code(), StatusCode::kUnknown);
  const Status unexplained = Status::Error("");
  EXPECT_FALSE(unexplained.ok());
  EXPECT_EQ(unexplained.message(), "unknown error");
}

// Each helper makes a failure of its own code, which only its own predicate
// recognises, with the message kept as given.
TEST(Status, EachHelperGivesItsCodeAndOnlyItsPredicateHolds) {
  using Helper = Status (*)(std::string);
  using Predicate = bool (*)(const Status&);
  struct Case {
    StatusCode code;
    Helper make;
    Predicate is;
  };
  const Case cases[] = {
      {StatusCode::kCancelled, CancelledError, IsCancelled},
      {StatusCode::kUnknown, UnknownError, IsUnknown},
      {StatusCode::kInvalidArgument, InvalidArgumentError, IsInvalidArgument},
      {StatusCode::kDeadlineExceeded, DeadlineExceededError, IsDeadlineExceeded},
      {StatusCode::kNotFound, NotFoundError, IsNotFound},
      {StatusCode::kAlreadyExists, AlreadyExistsError, IsAlreadyExists},
      {StatusCode::kPermissionDenied, PermissionDeniedError, IsPermissionDenied},
      {StatusCode::kResourceExhausted, ResourceExhaustedError, IsResourceExhausted},
      {StatusCode::kFailedPrecondition, FailedPreconditionError, IsFailedPrecondition},
      {StatusCode::kInternal, InternalError, IsInternal},
      {StatusCode::kUnavailable, UnavailableError, IsUnavailable},
      {StatusCode::kDataLoss, DataLossError, IsDataLoss},
  };
  for (const Case& made : cases) {
    // SCOPED_TRACE labels any failing expectation in this iteration with the code's name, so a
    // failure says which case broke.
    SCOPED_TRACE(StatusCodeName(made.code));
    const Status status = made.make("why");
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.code(), made.code);
    EXPECT_EQ(status.message(), "why");
    // Every predicate is tried against every helper's result, so a predicate that also matched
    // another code fails here.
    for (const Case& other : cases) EXPECT_EQ(other.is(status), other.code == made.code);
    // No listed code may share the name of kOk.
    EXPECT_NE(StatusCodeName(made.code), StatusCodeName(StatusCode::kOk));
  }
}

TEST(Status, CodeOkIsSuccessAndAFailureAlwaysHasWords) {
  const Status ok(StatusCode::kOk, "ignored");
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.message(), "");
  // Equality compares code and message; the constructor dropped "ignored", so this equals a
  // default Status.
  EXPECT_EQ(ok, Status());
  const Status bare = NotFoundError("");
  EXPECT_FALSE(bare.ok());
  EXPECT_EQ(bare.message(), "not found");
  // The constructor put "not found" in place of the empty message, so this equals a Status given
  // those words outright.
  EXPECT_EQ(bare, Status(StatusCode::kNotFound, "not found"));
  // The same message under another code is unequal: equality needs both to match.
  EXPECT_NE(bare, UnavailableError("not found"));
}

TEST(StatusOr, HoldsAValueOrTheReasonForNone) {
  const StatusOr<int> value = 42;
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, 42);
  EXPECT_TRUE(value.status().ok());

  // Converts through StatusOr's Status constructor, whose assert requires a failure.
  const StatusOr<int> failure = NotFoundError("no such code");
  EXPECT_FALSE(failure.ok());
  EXPECT_EQ(failure.status().message(), "no such code");
  EXPECT_TRUE(IsNotFound(failure.status()));
}

TEST(StatusOr, MovesOutAValueThatCannotBeCopied) {
  StatusOr<std::unique_ptr<std::string>> owned = std::make_unique<std::string>("kept");
  ASSERT_TRUE(owned.ok());
  // The rvalue value() overload moves the unique_ptr out; the lvalue overloads only give a
  // reference, which cannot be copied into `taken`.
  const std::unique_ptr<std::string> taken = std::move(owned).value();
  EXPECT_EQ(*taken, "kept");
}

}  // namespace
}  // namespace lumerin
