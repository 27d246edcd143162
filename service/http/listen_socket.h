// The listening socket of the service, opened before the HTTP server starts
// so that an address taken by another program is a clear error at start and
// port 0 can be resolved to the port actually bound: TCP for a service
// shared by many, or a Unix socket for one user's own service.
#ifndef LUMERIN_SERVICE_HTTP_LISTEN_SOCKET_H_
#define LUMERIN_SERVICE_HTTP_LISTEN_SOCKET_H_

#include <cstdint>
#include <string>

#include "base/status.h"

namespace lumerin {

struct ListenSocket {
  int fd = -1;              // non-blocking, close-on-exec, listening
  std::uint16_t port = 0;   // the TCP port bound (never 0); 0 for a Unix socket
  std::string hostAndPort;  // "127.0.0.1:7312" or "[::1]:7312"; "localhost" for a Unix socket
  std::string unixPath;     // the socket file of a Unix socket, else empty
  int lockFd = -1;          // a Unix socket's lock (see OpenUnixListenSocket)
};

// Binds `address` (numeric IPv4, or IPv6 when `ipv6`) and `port` (0 for any
// free one) with SO_REUSEADDR, so a restart does not wait for old
// connections to time out, but never SO_REUSEPORT: a second service on a
// port in use fails here. On success the caller owns the socket's fd.
[[nodiscard]] StatusOr<ListenSocket> OpenListenSocket(const std::string& address,
                                                      std::uint16_t port, bool ipv6);

// Binds a Unix-domain socket at `path` for one user's service: the socket
// file gets mode 0600 before it listens, so no other user can ever connect
// (its folder is the caller's business). The path is claimed through a lock
// on `path` + ".lock" (created 0600), held in `socket->lockFd` while the
// service runs: when another service holds it, this fails ("in use") and
// leaves everything as it is. Holding the lock, a socket file left behind by
// a service that ended without removing it is deleted and bound afresh; a
// file at `path` that is not a socket (or a symbolic link) is refused. On
// success the caller owns the socket's `fd` and `lockFd`.
[[nodiscard]] StatusOr<ListenSocket> OpenUnixListenSocket(const std::string& path);

// Removes the socket file of `socket` when it is a Unix socket, then gives up
// its lock; call once the server has stopped. Nothing for a TCP socket.
void RemoveUnixSocket(ListenSocket& socket);

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_HTTP_LISTEN_SOCKET_H_
