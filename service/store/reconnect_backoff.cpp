#include "service/store/reconnect_backoff.h"

#include <algorithm>

namespace lumerin {

bool ReconnectBackoff::MayTry(Clock::time_point now) const { return now >= NextTry(); }

ReconnectBackoff::Clock::time_point ReconnectBackoff::NextTry() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return notBefore_;
}

void ReconnectBackoff::Failed(Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  delay_ = delay_ == Clock::duration{} ? kFirstDelay : std::min(2 * delay_, kLongestDelay);
  notBefore_ = now + delay_;
}

void ReconnectBackoff::Succeeded() {
  std::lock_guard<std::mutex> lock(mutex_);
  delay_ = {};
  notBefore_ = {};
}

}  // namespace lumerin
