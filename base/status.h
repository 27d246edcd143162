// The error values of Lumerin's own layers.
//
// A routine of ours that can fail returns a Status (nothing to give back) or a
// StatusOr<T> (a value or the reason there is none); nothing throws across an
// API. The message says what went wrong in words a person can act on; callers
// decide whom to tell. The routines that keep the documented "0" or empty-text
// results of the shortening contract do not use these types.
#ifndef LUMERIN_BASE_STATUS_H_
#define LUMERIN_BASE_STATUS_H_

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace lumerin {

class [[nodiscard]] Status {
 public:
  // Success.
  Status() = default;

  // Failure with a human-readable explanation (never empty for a failure).
  [[nodiscard]] static Status Error(std::string message) { return Status(std::move(message)); }

  [[nodiscard]] bool ok() const { return message_.empty(); }

  // Empty for success.
  [[nodiscard]] const std::string& message() const { return message_; }

 private:
  explicit Status(std::string message)
      : message_(message.empty() ? std::string("unknown error") : std::move(message)) {}

  std::string message_;
};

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
