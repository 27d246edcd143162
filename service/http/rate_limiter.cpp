/*
 * Keeps two token buckets per client address in one mutex-guarded table and judges each request
 * against them. Admit and ReturnMissToken both go through Find, which creates an address's buckets
 * full and refills them to `now`. When the table is at its bound, Find first drops buckets that
 * have refilled completely. Refill is lazy: a bucket gains tokens only when its address is looked
 * up or checked for dropping, from the time elapsed since its last update.
 */
#include "service/http/rate_limiter.h"

#include <algorithm>
#include <cmath>

namespace lumerin {
namespace {

// The seconds until `bucket` regains a whole token under `rule`, at least 1.
int SecondsUntilToken(const RateRule& rule, double tokens) {
  // Example: 0.4 tokens at 0.5 a second gives ceil(0.6 / 0.5) = ceil(1.2) = 2 seconds.
  return std::max(1, static_cast<int>(std::ceil((1.0 - tokens) / rule.perSecond)));
}

bool Limits(const RateRule& rule) { return rule.perSecond > 0; }

}  // namespace

RateLimiter::RateLimiter(const RateLimits& limits) : limits_(limits) {}

void RateLimiter::Refill(const RateRule& rule, Bucket& bucket, Clock::time_point now) const {
  const double elapsed = std::chrono::duration<double>(now - bucket.updated).count();
  // A time earlier than the last update adds nothing and leaves `updated` where it is. The sum is
  // capped at `burst`.
  if (elapsed > 0) {
    bucket.tokens = std::min(rule.burst, bucket.tokens + elapsed * rule.perSecond);
    bucket.updated = now;
  }
}

bool RateLimiter::IsFull(const Buckets& buckets, Clock::time_point now) const {
  // Refills a copy, so checking for dropping moves no stored bucket's clock.
  Buckets refilled = buckets;
  Refill(limits_.requests, refilled.requests, now);
  Refill(limits_.misses, refilled.misses, now);
  return refilled.requests.tokens >= limits_.requests.burst &&
         refilled.misses.tokens >= limits_.misses.burst;
}

void RateLimiter::DropFullBuckets(Clock::time_point now) {
  std::erase_if(table_, [&](const auto& entry) { return IsFull(entry.second, now); });
}

RateLimiter::Buckets* RateLimiter::Find(std::string_view address, Clock::time_point now) {
  auto found = table_.find(std::string(address));
  if (found == table_.end()) {
    if (table_.size() >= limits_.maxAddresses) DropFullBuckets(now);
    if (table_.size() >= limits_.maxAddresses) return nullptr;
    const Buckets fresh{{limits_.requests.burst, now}, {limits_.misses.burst, now}};
    found = table_.emplace(std::string(address), fresh).first;
  }
  Refill(limits_.requests, found->second.requests, now);
  Refill(limits_.misses, found->second.misses, now);
  return &found->second;
}

RateLimiter::Verdict RateLimiter::Admit(std::string_view address, bool isQuery,
                                        Clock::time_point now) {
  const bool limitsQueries = isQuery && Limits(limits_.misses);
  // With no rule in force the table is never touched, so no address is ever refused for a full
  // table.
  if (!Limits(limits_.requests) && !limitsQueries) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  Buckets* buckets = Find(address, now);
  if (buckets == nullptr) return {false, 1};
  // Both checks come before either charge, so a refused request costs nothing.
  if (limitsQueries && buckets->misses.tokens < 1) {
    return {false, SecondsUntilToken(limits_.misses, buckets->misses.tokens)};
  }
  if (Limits(limits_.requests) && buckets->requests.tokens < 1) {
    return {false, SecondsUntilToken(limits_.requests, buckets->requests.tokens)};
  }
  if (Limits(limits_.requests)) buckets->requests.tokens -= 1;
  if (limitsQueries) buckets->misses.tokens -= 1;
  return {};
}

void RateLimiter::ReturnMissToken(std::string_view address, Clock::time_point now) {
  if (!Limits(limits_.misses)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  Buckets* buckets = Find(address, now);
  if (buckets != nullptr) {
    buckets->misses.tokens = std::min(limits_.misses.burst, buckets->misses.tokens + 1);
  }
}

}  // namespace lumerin
