#include "linkstore/busy_retry.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace lumerin {

namespace {

// Sleeps for `pause` or until a stop is requested; true when it slept whole.
bool PauseUnlessStopped(const std::stop_token& stop, std::chrono::milliseconds pause) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock<std::mutex> lock(mutex);
  wake.wait_for(lock, stop, pause, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace

LinkAnswer RetryWhileBusy(const std::stop_token& stop,
                          std::chrono::steady_clock::time_point deadline,
                          const std::function<LinkAnswer()>& request) {
  LinkAnswer answer = request();
  std::chrono::milliseconds backoff = kFirstBusyPause;
  for (int retry = 0; retry < kBusyRetries && IsResourceExhausted(answer.value.status()); ++retry) {
    const std::chrono::milliseconds asked = answer.retryAfter;
    const std::chrono::milliseconds pause =
        std::min<std::chrono::milliseconds>(asked.count() > 0 ? asked : backoff, kLongestBusyPause);
    // Waiting past the deadline would only end in a time-out; the service's
    // own answer says more.
    if (pause >= deadline - std::chrono::steady_clock::now()) return answer;
    if (!PauseUnlessStopped(stop, pause)) {
      return LinkAnswer{CancelledError("stopped while the service was busy")};
    }
    backoff *= 2;
    answer = request();
  }
  return answer;
}

}  // namespace lumerin
