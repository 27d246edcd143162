// The error values of Lumerin's own layers.
//
// A routine of ours that can fail returns a Status (nothing to give back) or a
// StatusOr<T> (a value or the reason there is none); nothing throws across an
// API. A failed Status carries a code from one small canonical set, which
// callers branch on (try again later? tell the user the input is wrong?), and
// a message in words a person can act on; callers decide whom to tell. The
// routines that keep the documented "0" or empty-text results of the
// shortening contract report their reasons beside those results.
#ifndef LUMERIN_BASE_STATUS_H_
#define LUMERIN_BASE_STATUS_H_

#include <cassert>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace lumerin {

// What kind of failure a Status reports. The set and the meaning of each code
// follow the canonical codes of gRPC and Abseil, so that a reader who knows
// those knows these; the numeric values are never stored or sent.
enum class StatusCode {
  kOk,
  // The caller asked the operation to stop.
  kCancelled,
  // A failure that fits no other code (also the code of Status::Error).
  kUnknown,
  // The caller's input is wrong whatever the state of the system.
  kInvalidArgument,
  // The operation did not end before its deadline.
  kDeadlineExceeded,
  // What was asked for does not exist.
  kNotFound,
  // What was to be made exists already.
  kAlreadyExists,
  // The caller may not do this.
  kPermissionDenied,
  // A quota or a limit is used up, or the other side is too busy.
  kResourceExhausted,
  // The system is not in the state the operation needs.
  kFailedPrecondition,
  // Something that should hold inside the system does not.
  kInternal,
  // The other side cannot be reached now; trying again later may work.
  kUnavailable,
  // Data was lost or is damaged beyond use.
  kDataLoss,
  // The other side refused the caller's credentials (a key, a token, a
  // login).
  kUnauthenticated,
};

// The code's name in words ("not found", "unavailable"), for logs and tests.
[[nodiscard]] constexpr std::string_view StatusCodeName(StatusCode code) {
  switch (code) {
    case StatusCode::kOk:
      return "ok";
    case StatusCode::kCancelled:
      return "cancelled";
    case StatusCode::kUnknown:
      return "unknown";
    case StatusCode::kInvalidArgument:
      return "invalid argument";
    case StatusCode::kDeadlineExceeded:
      return "deadline exceeded";
    case StatusCode::kNotFound:
      return "not found";
    case StatusCode::kAlreadyExists:
      return "already exists";
    case StatusCode::kPermissionDenied:
      return "permission denied";
    case StatusCode::kResourceExhausted:
      return "resource exhausted";
    case StatusCode::kFailedPrecondition:
      return "failed precondition";
    case StatusCode::kInternal:
      return "internal";
    case StatusCode::kUnavailable:
      return "unavailable";
    case StatusCode::kDataLoss:
      return "data loss";
    case StatusCode::kUnauthenticated:
      return "unauthenticated";
  }
  return "unknown";
}

class [[nodiscard]] Status {
 public:
  // Success.
  Status() = default;

  // `code` with `message`. kOk gives success and drops the message; any other
  // code gives a failure whose message is never empty (the code's name
  // stands in for an empty one).
  Status(StatusCode code, std::string message)
      : code_(code),
        message_(code == StatusCode::kOk ? std::string()
                 : message.empty()       ? std::string(StatusCodeName(code))
                                         : std::move(message)) {}

  // A failure of code kUnknown with a human-readable explanation ("unknown
  // error" for an empty one), for code that names no kind of failure yet.
  [[nodiscard]] static Status Error(std::string message) {
    return Status(StatusCode::kUnknown, message.empty() ? "unknown error" : std::move(message));
  }

  [[nodiscard]] bool ok() const { return code_ == StatusCode::kOk; }
  [[nodiscard]] StatusCode code() const { return code_; }

  // Empty for success.
  [[nodiscard]] const std::string& message() const { return message_; }

  // Equal code and message.
  friend bool operator==(const Status&, const Status&) = default;

 private:
  StatusCode code_ = StatusCode::kOk;
  std::string message_;
};

// Failures of each code, with the message in words.
[[nodiscard]] inline Status CancelledError(std::string message) {
  return Status(StatusCode::kCancelled, std::move(message));
}
[[nodiscard]] inline Status UnknownError(std::string message) {
  return Status(StatusCode::kUnknown, std::move(message));
}
[[nodiscard]] inline Status InvalidArgumentError(std::string message) {
  return Status(StatusCode::kInvalidArgument, std::move(message));
}
[[nodiscard]] inline Status DeadlineExceededError(std::string message) {
  return Status(StatusCode::kDeadlineExceeded, std::move(message));
}
[[nodiscard]] inline Status NotFoundError(std::string message) {
  return Status(StatusCode::kNotFound, std::move(message));
}
[[nodiscard]] inline Status AlreadyExistsError(std::string message) {
  return Status(StatusCode::kAlreadyExists, std::move(message));
}
[[nodiscard]] inline Status PermissionDeniedError(std::string message) {
  return Status(StatusCode::kPermissionDenied, std::move(message));
}
[[nodiscard]] inline Status ResourceExhaustedError(std::string message) {
  return Status(StatusCode::kResourceExhausted, std::move(message));
}
[[nodiscard]] inline Status FailedPreconditionError(std::string message) {
  return Status(StatusCode::kFailedPrecondition, std::move(message));
}
[[nodiscard]] inline Status InternalError(std::string message) {
  return Status(StatusCode::kInternal, std::move(message));
}
[[nodiscard]] inline Status UnavailableError(std::string message) {
  return Status(StatusCode::kUnavailable, std::move(message));
}
[[nodiscard]] inline Status DataLossError(std::string message) {
  return Status(StatusCode::kDataLoss, std::move(message));
}
[[nodiscard]] inline Status UnauthenticatedError(std::string message) {
  return Status(StatusCode::kUnauthenticated, std::move(message));
}

// True when `status` failed with that code.
[[nodiscard]] inline bool IsCancelled(const Status& status) {
  return status.code() == StatusCode::kCancelled;
}
[[nodiscard]] inline bool IsUnknown(const Status& status) {
  return status.code() == StatusCode::kUnknown;
}
[[nodiscard]] inline bool IsInvalidArgument(const Status& status) {
  return status.code() == StatusCode::kInvalidArgument;
}
[[nodiscard]] inline bool IsDeadlineExceeded(const Status& status) {
  return status.code() == StatusCode::kDeadlineExceeded;
}
[[nodiscard]] inline bool IsNotFound(const Status& status) {
  return status.code() == StatusCode::kNotFound;
}
[[nodiscard]] inline bool IsAlreadyExists(const Status& status) {
  return status.code() == StatusCode::kAlreadyExists;
}
[[nodiscard]] inline bool IsPermissionDenied(const Status& status) {
  return status.code() == StatusCode::kPermissionDenied;
}
[[nodiscard]] inline bool IsResourceExhausted(const Status& status) {
  return status.code() == StatusCode::kResourceExhausted;
}
[[nodiscard]] inline bool IsFailedPrecondition(const Status& status) {
  return status.code() == StatusCode::kFailedPrecondition;
}
[[nodiscard]] inline bool IsInternal(const Status& status) {
  return status.code() == StatusCode::kInternal;
}
[[nodiscard]] inline bool IsUnavailable(const Status& status) {
  return status.code() == StatusCode::kUnavailable;
}
[[nodiscard]] inline bool IsDataLoss(const Status& status) {
  return status.code() == StatusCode::kDataLoss;
}
[[nodiscard]] inline bool IsUnauthenticated(const Status& status) {
  return status.code() == StatusCode::kUnauthenticated;
}

// A value of T, or the failed Status that explains why there is none.
template <typename T>
class [[nodiscard]] StatusOr {
 public:
  StatusOr(T value) : state_(std::move(value)) {}  // NOLINT(google-explicit-constructor)

  // `error` must be a failure; a success Status has no value to carry.
  StatusOr(Status error) : state_(std::move(error)) {  // NOLINT(google-explicit-constructor)
    assert(!std::get<Status>(state_).ok());
  }

  [[nodiscard]] bool ok() const { return std::holds_alternative<T>(state_); }

  // Success when a value is held.
  [[nodiscard]] Status status() const { return ok() ? Status() : std::get<Status>(state_); }

  // The value; only when ok().
  [[nodiscard]] const T& value() const& { return std::get<T>(state_); }
  [[nodiscard]] T& value() & { return std::get<T>(state_); }
  [[nodiscard]] T&& value() && { return std::get<T>(std::move(state_)); }

  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

 private:
  std::variant<T, Status> state_;
};

}  // namespace lumerin

#endif  // LUMERIN_BASE_STATUS_H_
