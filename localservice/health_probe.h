// Whether a link service answers at an address: one GET /healthz over a
// plain TCP connection, bounded in time. Used before the client programs
// decide to start a service of their own, so it must never hang.
#ifndef LUMERIN_LOCALSERVICE_HEALTH_PROBE_H_
#define LUMERIN_LOCALSERVICE_HEALTH_PROBE_H_

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <string_view>

#include "base/status.h"

namespace lumerin {

// A numeric socket address parsed from "ADDR:PORT" (IPv4, or IPv6 in
// brackets): the form lumerin-linkd's --listen takes, so a service can be
// started at every address this accepts.
struct NumericAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// Fails with a message naming `host` when it is not such an address or the
// port is 0 or above 65535.
//   ParseNumericAddress("127.0.0.1:7312").ok(), ParseNumericAddress("[::1]:80").ok()
[[nodiscard]] StatusOr<NumericAddress> ParseNumericAddress(std::string_view host);

// True when a connection to `address` succeeds and the answer to
// "GET /healthz" begins with an HTTP status line of 200, all within
// `timeout`. False for a refused connection, another status, a peer that
// says nothing, or anything else.
[[nodiscard]] bool ServiceAnswers(const NumericAddress& address, std::chrono::milliseconds timeout);

}  // namespace lumerin

#endif  // LUMERIN_LOCALSERVICE_HEALTH_PROBE_H_
