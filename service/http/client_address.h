// The address a request is charged to by the rate limits.
//
// Normally the peer of the connection. Behind a reverse proxy every peer is
// the proxy, so for a peer named by --trusted-proxy the client is the last
// address of the last X-Forwarded-For header line: the one that proxy
// appended (haproxy's `option forwardfor` adds a line of its own after any
// the client sent; other proxies append to the last line). Earlier lines
// and entries were written by the client and prove nothing. The header is
// ignored from any other peer, or any client could pick its own address.
//
// IPv6 clients are charged per /64, the block one subscriber usually holds,
// so that an attacker cannot draw fresh addresses from its own block.
#ifndef LUMERIN_SERVICE_HTTP_CLIENT_ADDRESS_H_
#define LUMERIN_SERVICE_HTTP_CLIENT_ADDRESS_H_

#include <sys/socket.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace lumerin {

// The numeric addresses of trusted proxies.
class TrustedProxies {
 public:
  // Adds `address` (numeric IPv4 or IPv6, without brackets); an error when
  // it is not one.
  [[nodiscard]] Status Add(std::string_view address);

  // True when `peer` is one of the added addresses.
  [[nodiscard]] bool Contains(const sockaddr* peer) const;

 private:
  std::vector<std::string> canonical_;  // as inet_ntop writes them
};

// The rate-limit key of the IPv4 or IPv6 address `peer`: "4:a.b.c.d" or
// "6:" and the /64 prefix; "?" for another family or none.
[[nodiscard]] std::string ClientKey(const sockaddr* peer);

// The key of the client named last in `forwardedFor` (the value of the
// last X-Forwarded-For header line); nullopt when that entry is not a
// numeric address.
//
//   ForwardedClientKey("203.0.113.9, 10.0.0.2") == "4:10.0.0.2"
[[nodiscard]] std::optional<std::string> ForwardedClientKey(std::string_view forwardedFor);

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_HTTP_CLIENT_ADDRESS_H_
