// When a connection that failed may be tried again: at once the first time,
// then 50 ms after the first failed attempt, twice as long after each
// further one, 2 s at most; a success starts over. So a database that is
// down costs a few attempts a second, and one that is back is found within
// 2 s.
#ifndef LUMERIN_SERVICE_STORE_RECONNECT_BACKOFF_H_
#define LUMERIN_SERVICE_STORE_RECONNECT_BACKOFF_H_

#include <chrono>
#include <mutex>

namespace lumerin {

class ReconnectBackoff {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr Clock::duration kFirstDelay = std::chrono::milliseconds(50);
  static constexpr Clock::duration kLongestDelay = std::chrono::seconds(2);

  // True when an attempt may be made at `now`. Thread-safe.
  [[nodiscard]] bool MayTry(Clock::time_point now = Clock::now()) const;
  // When the next attempt may be made. Thread-safe.
  [[nodiscard]] Clock::time_point NextTry() const;
  // Records a failed attempt made at `now`. Thread-safe.
  void Failed(Clock::time_point now = Clock::now());
  // Records a successful attempt. Thread-safe.
  void Succeeded();

 private:
  mutable std::mutex mutex_;
  Clock::duration delay_{};        // guarded by mutex_
  Clock::time_point notBefore_{};  // guarded by mutex_
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_RECONNECT_BACKOFF_H_
