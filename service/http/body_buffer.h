// The memory of request bodies: one budget for all bodies in flight, and a
// buffer per body that grows in steps up to the length the client declared.
//
// A body's buffer never grows by more than it needs: it starts small,
// doubles as bytes arrive, and stops at the declared length (or at the
// largest body read, when none was declared), so a client that declares
// 64 KiB and sends 100 bytes costs a few KiB. The budget is charged with
// what a body may come to hold (its declared length up front, or its buffer
// as it grows when no length was declared) and credited when the body is
// dropped, so the bodies of all connections together never hold more than
// the budget; a body that does not fit is refused.
#ifndef LUMERIN_SERVICE_HTTP_BODY_BUFFER_H_
#define LUMERIN_SERVICE_HTTP_BODY_BUFFER_H_

#include <atomic>
#include <cstddef>
#include <string_view>
#include <vector>

namespace lumerin {

// Bytes that may be set aside for bodies, shared by all connections.
// Thread-safe.
class BodyBudget {
 public:
  explicit BodyBudget(std::size_t limit) : limit_(limit) {}

  // Sets aside `bytes`; false (and nothing set aside) when that would pass
  // the limit.
  [[nodiscard]] bool TryTake(std::size_t bytes);

  // Gives back `bytes` set aside before.
  void Give(std::size_t bytes) { taken_.fetch_sub(bytes); }

  [[nodiscard]] std::size_t taken() const { return taken_.load(); }

 private:
  const std::size_t limit_;
  std::atomic<std::size_t> taken_{0};
};

// One request body. Gives back everything it took from the budget when it
// is destroyed. Used by one thread at a time.
class BodyBuffer {
 public:
  // The smallest step a buffer grows by.
  static constexpr std::size_t kFirstStep = 4096;

  // A body of at most `limit` bytes (the declared length, or the largest
  // body read), charged to `budget`, which must outlive the buffer.
  BodyBuffer(BodyBudget& budget, std::size_t limit) : budget_(budget), limit_(limit) {}

  BodyBuffer(const BodyBuffer&) = delete;
  BodyBuffer& operator=(const BodyBuffer&) = delete;
  ~BodyBuffer() { budget_.Give(charged_); }

  // Charges the whole limit to the budget up front (for a declared length);
  // false when the budget has no room for it.
  [[nodiscard]] bool ChargeLimit() { return ChargeUpTo(limit_); }

  enum class Appended { kOk, kTooLong, kOverBudget };

  // Appends `bytes`; on failure the body is left as it was.
  [[nodiscard]] Appended Append(std::string_view bytes);

  [[nodiscard]] std::string_view view() const { return {bytes_.data(), bytes_.size()}; }
  [[nodiscard]] std::size_t capacity() const { return bytes_.capacity(); }

 private:
  bool ChargeUpTo(std::size_t bytes);

  BodyBudget& budget_;
  const std::size_t limit_;
  std::size_t charged_ = 0;
  std::vector<char> bytes_;
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_HTTP_BODY_BUFFER_H_
