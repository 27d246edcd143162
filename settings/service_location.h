// Where a program's link service is, as a person writes it.
//
// One value names the service everywhere it can be set (the settings files,
// LUMERIN_SERVICE, the CLI's --service): "local" for the per-user service on
// this machine, or a URL with the scheme http or https, a host and an
// optional port. The older form "host" or "host:port" (plain HTTP) keeps
// working. Anything else is refused with the reason before a request is
// sent.
#ifndef LUMERIN_SETTINGS_SERVICE_LOCATION_H_
#define LUMERIN_SETTINGS_SERVICE_LOCATION_H_

#include <string>
#include <string_view>

#include "base/status.h"

namespace lumerin {

// The port of our own service when a value in the older form names none.
inline constexpr int kDefaultServicePort = 7312;

struct ServiceLocation {
  // True for the per-user service on this machine; the other members are
  // then empty.
  bool local = true;
  // "http" or "https".
  std::string scheme;
  // A host name, an IPv4 address, or an IPv6 address in brackets ("[::1]").
  std::string host;
  // 1 to 65535.
  int port = 0;

  // "host:port", as a URL's authority; empty for the local service.
  [[nodiscard]] std::string Authority() const;
  // "scheme://host:port", without a path; "local" for the local service.
  [[nodiscard]] std::string ToString() const;

  friend bool operator==(const ServiceLocation&, const ServiceLocation&) = default;
};

// Reads one service value, blanks around it ignored:
//   "local"                      the per-user service
//   "https://links.example"      https, port 443
//   "http://10.0.0.5:8080/"      http, port 8080 (a lone "/" after the
//                                authority is allowed, any other path is not)
//   "127.0.0.1:7312", "links"    the older form: http, port 7312 if none given
// Fails with kInvalidArgument-style reasons in words: an unknown scheme, an
// empty or malformed host, a port that is not a number from 1 to 65535, a
// path, a query, a fragment, user information, or blanks inside.
[[nodiscard]] StatusOr<ServiceLocation> ParseServiceLocation(std::string_view value);

}  // namespace lumerin

#endif  // LUMERIN_SETTINGS_SERVICE_LOCATION_H_
