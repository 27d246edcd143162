// Whether a link service answers on a socket: one GET /healthz, bounded in
// time. Used before the client programs decide to start a service of their
// own, so it must never hang.
#ifndef LUMERIN_LOCALSERVICE_HEALTH_PROBE_H_
#define LUMERIN_LOCALSERVICE_HEALTH_PROBE_H_

#include <sys/socket.h>

#include <chrono>
#include <string_view>

#include "base/status.h"

namespace lumerin {

// The address of a service's Unix socket, ready for connect().
struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// Fails with a message naming `path` when it is not an absolute path that
// fits a Unix socket address (107 bytes at most).
//   UnixSocketAddress("/run/user/1000/lumerin/lumerin-linkd.sock").ok()
[[nodiscard]] StatusOr<SocketAddress> UnixSocketAddress(std::string_view path);

// True when a connection to `address` succeeds and the answer to
// "GET /healthz" begins with an HTTP status line of 200, all within
// `timeout`. False for a refused connection, another status, a peer that
// says nothing, or anything else.
[[nodiscard]] bool ServiceAnswers(const SocketAddress& address, std::chrono::milliseconds timeout);

}  // namespace lumerin

#endif  // LUMERIN_LOCALSERVICE_HEALTH_PROBE_H_
