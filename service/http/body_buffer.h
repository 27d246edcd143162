// The memory of request bodies: one budget for all bodies in flight, of
// which one client address may hold a share, and a buffer per body that
// grows in steps up to the length the client declared.
//
// A body's buffer never grows by more than it needs: it starts small,
// doubles as bytes arrive, and stops at the declared length (or at the
// largest body read, when none was declared), so a client that declares
// 64 KiB and sends 100 bytes costs a few KiB. The budget is charged with
// what a body may come to hold (its declared length up front, or its buffer
// as it grows when no length was declared) and credited when the body is
// dropped, so the bodies of all connections together never hold more than
// the budget; a body that does not fit is refused.
//
// Fair shares: the bodies of one client address (the rate limits' key, so
// the client behind a trusted proxy) together hold at most an eighth of the
// budget, and at least 1 MiB (never more than the whole budget). An address
// that declares large bodies on many connections at once is refused past
// its share while the other seven eighths stay free for everyone else; it
// takes eight such addresses to fill the budget. A real create or query
// sends a few KiB, so an honest client never comes near its share: 2 MiB of
// the default 16 MiB hold 32 bodies of the largest size, or about a
// thousand creates in flight.
#ifndef LUMERIN_SERVICE_HTTP_BODY_BUFFER_H_
#define LUMERIN_SERVICE_HTTP_BODY_BUFFER_H_

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lumerin {

// Bytes that may be set aside for bodies, shared by all connections, with a
// share per client address. Thread-safe.
class BodyBudget {
 public:
  // The budget is divided into this many shares.
  static constexpr std::size_t kShares = 8;
  // The least share, whatever the budget (up to the whole budget).
  static constexpr std::size_t kLeastShare = 1 << 20;

  explicit BodyBudget(std::size_t limit);

  // Sets aside `bytes` for `client`; false (and nothing set aside) when that
  // would pass the limit or the client's share.
  [[nodiscard]] bool TryTake(const std::string& client, std::size_t bytes);

  // Gives back `bytes` set aside for `client` before.
  void Give(const std::string& client, std::size_t bytes);

  // The bytes set aside, in all and for `client`.
  [[nodiscard]] std::size_t taken() const;
  [[nodiscard]] std::size_t takenBy(const std::string& client) const;

  // The most one client may hold.
  [[nodiscard]] std::size_t share() const { return share_; }

 private:
  const std::size_t limit_;
  const std::size_t share_;
  mutable std::mutex mutex_;
  std::size_t taken_ = 0;                                 // guarded by mutex_
  std::unordered_map<std::string, std::size_t> takenBy_;  // guarded by mutex_; no zeros
};

class BodyBuffer {
 public:
  // The smallest step a buffer grows by.
  static constexpr std::size_t kFirstStep = 4096;

  // A body of at most `limit` bytes (the declared length, or the largest
  // body read) sent by `client`, charged to `budget`, which must outlive the
  // buffer.
  BodyBuffer(BodyBudget& budget, std::string client, std::size_t limit)
      : budget_(budget), client_(std::move(client)), limit_(limit) {}

  BodyBuffer(const BodyBuffer&) = delete;
  BodyBuffer& operator=(const BodyBuffer&) = delete;
  ~BodyBuffer() { budget_.Give(client_, charged_); }

  // Charges the whole limit to the budget up front (for a declared length);
  // false when the budget, or the client's share, has no room for it.
  [[nodiscard]] bool ChargeLimit() { return ChargeUpTo(limit_); }

  enum class Appended { kOk, kTooLong, kOverBudget };

  // Appends `bytes`; on failure the body is left as it was.
  [[nodiscard]] Appended Append(std::string_view bytes);

  [[nodiscard]] std::string_view view() const { return {bytes_.data(), bytes_.size()}; }
  [[nodiscard]] std::size_t capacity() const { return bytes_.capacity(); }

 private:
  bool ChargeUpTo(std::size_t bytes);

  BodyBudget& budget_;
  const std::string client_;
  const std::size_t limit_;
  std::size_t charged_ = 0;
  std::vector<char> bytes_;
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_HTTP_BODY_BUFFER_H_
