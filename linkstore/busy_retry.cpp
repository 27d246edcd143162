#include "linkstore/busy_retry.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "linkstore/transfer_outcome.h"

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

ServiceAnswer RetryWhileBusy(const std::stop_token& stop,
                             const std::function<ServiceAnswer()>& request) {
  ServiceAnswer answer = request();
  std::chrono::milliseconds pause = kFirstBusyPause;
  for (int retry = 0; retry < kBusyRetries && answer.failure == TransferFailure::kServiceBusy;
       ++retry) {
    const std::chrono::milliseconds asked = answer.retryAfter;
    if (!PauseUnlessStopped(stop, std::min<std::chrono::milliseconds>(
                                      asked.count() > 0 ? asked : pause, kLongestBusyPause))) {
      return FailedAnswer(TransferFailure::kCancelled);
    }
    pause *= 2;
    answer = request();
  }
  return answer;
}

}  // namespace lumerin
