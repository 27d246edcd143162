// Per-address rate limits: token buckets against floods and enumeration.
//
// Every client address has two buckets. The request bucket is charged one
// token for every request (except the health check) and is generous: a
// user's longest text, its 151 parts shortened six at a time and restored
// again, stays far inside its burst. The miss bucket is for queries that
// find no record, which is what guessing codes looks like: every query takes
// a token from it when admitted, and gives it back when it finds its record
// (or is refused for its form). Taking the token up front means queries sent
// in parallel cannot all slip through on the last token; an address that
// has spent its misses cannot look up anything, hit or miss, until the
// bucket refills.
//
// A bucket holds at most `burst` tokens and regains `perSecond` tokens a
// second. A rule with perSecond 0 is no limit. Buckets that have refilled
// completely carry no information and are dropped when the table grows;
// when more than `maxAddresses` addresses are still owed tokens, a new
// address is refused until some refill, so the table's memory is bounded.
//
// Thread-safe: one mutex guards the table.
#ifndef LUMERIN_SERVICE_HTTP_RATE_LIMITER_H_
#define LUMERIN_SERVICE_HTTP_RATE_LIMITER_H_

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lumerin {

struct RateRule {
  double perSecond = 0;  // tokens regained each second; 0: no limit
  double burst = 0;      // tokens held at most (and at first)
};

struct RateLimits {
  // 200 a second, 1,000 at once: the longest text shortened and restored
  // (about 300 requests) twice in a row without waiting.
  RateRule requests{200, 1000};
  // One a second, 60 at once: plenty for codes mistyped by people, and
  // 29 years to try every 5-character code from one address.
  RateRule misses{1, 60};
  // Addresses owed tokens that are remembered at once.
  std::size_t maxAddresses = 100000;
};

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // The verdict on one request: admitted, or refused until at least
  // `retryAfterSeconds` have passed.
  struct Verdict {
    bool admitted = true;
    int retryAfterSeconds = 0;
  };

  explicit RateLimiter(const RateLimits& limits);

  RateLimiter(const RateLimiter&) = delete;
  RateLimiter& operator=(const RateLimiter&) = delete;

  // Charges a request from `address` to its request bucket, and a query
  // also to its miss bucket; nothing is charged when refused.
  [[nodiscard]] Verdict Admit(std::string_view address, bool isQuery, Clock::time_point now);

  // Gives back the miss token of an admitted query of `address` that was
  // not a miss (it found its record, or was refused for its form).
  void ReturnMissToken(std::string_view address, Clock::time_point now);

 private:
  struct Bucket {
    double tokens = 0;
    Clock::time_point updated;
  };
  struct Buckets {
    Bucket requests;
    Bucket misses;
  };

  // The buckets of `address`, refilled up to `now`; null when the table is
  // full.
  Buckets* Find(std::string_view address, Clock::time_point now);
  void Refill(const RateRule& rule, Bucket& bucket, Clock::time_point now) const;
  [[nodiscard]] bool IsFull(const Buckets& buckets, Clock::time_point now) const;
  // Drops the buckets that have refilled completely.
  void DropFullBuckets(Clock::time_point now);

  const RateLimits limits_;
  std::mutex mutex_;
  std::unordered_map<std::string, Buckets> table_;  // guarded by mutex_
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_HTTP_RATE_LIMITER_H_
