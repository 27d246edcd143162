// Asking again when the service says it is busy, a bounded number of times,
// after a pause that grows each time or that the service asked for, never
// past the transfer's deadline.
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
// too, and at once, without the pause, when the pause would end after
// `deadline`.
[[nodiscard]] LinkAnswer RetryWhileBusy(const std::stop_token& stop,
                                        std::chrono::steady_clock::time_point deadline,
                                        const std::function<LinkAnswer()>& request);

}  // namespace lumerin

#endif  // LUMERIN_LINKSTORE_BUSY_RETRY_H_
