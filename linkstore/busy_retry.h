// Asking again when the service says it is busy, a bounded number of times,
// after a pause that grows each time or that the service asked for.
#ifndef LUMERIN_LINKSTORE_BUSY_RETRY_H_
#define LUMERIN_LINKSTORE_BUSY_RETRY_H_

#include <chrono>
#include <functional>
#include <stop_token>

#include "linkstore/link_service.h"

namespace lumerin {

// Retries after the first busy answer; with the pauses below a request is
// given up after about 15 s of waiting when the service names no wait.
inline constexpr int kBusyRetries = 5;

// The first pause; each later one is twice the one before.
inline constexpr std::chrono::milliseconds kFirstBusyPause{500};

// The longest pause taken, whatever Retry-After asks for.
inline constexpr std::chrono::seconds kLongestBusyPause{30};

// The answer of `request`, asked again up to kBusyRetries times while it
// fails with kResourceExhausted. A stop during a pause ends it at once with
// kCancelled. The last busy answer is returned when every retry was busy
// too.
[[nodiscard]] LinkAnswer RetryWhileBusy(const std::stop_token& stop,
                                        const std::function<LinkAnswer()>& request);

}  // namespace lumerin

#endif  // LUMERIN_LINKSTORE_BUSY_RETRY_H_
