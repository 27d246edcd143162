// Where the link service is, and the addresses derived from it.
//
// The client programs learn the service's host once, in main, from the
// environment; everything below main takes the address as a value, so the
// logic never reads the environment and tests point it at their own servers.
#ifndef LUMERIN_LINKSTORE_SERVICE_ADDRESS_H_
#define LUMERIN_LINKSTORE_SERVICE_ADDRESS_H_

#include "text/text_types.h"

namespace lumerin {

// The link service, reached over HTTP or HTTPS.
struct ServiceAddress {
  Text host;  // "host" or "host:port", e.g. "links.example:8080"
  // When not empty, the path of the Unix socket every request goes through
  // instead of a TCP connection to `host` (which still names the server in
  // the requests and the short links): the per-user service.
  Text unixSocket{};
  // "http" or "https": the scheme of the endpoints and the short links.
  Text scheme = "http";
  // When not empty, the PEM file of the only certificate authorities an
  // https service's certificate may come from (else the system's).
  Text caFile{};
};

// The service named by LUMERIN_SERVICE, taken as it stands; when it is unset
// or empty, the per-user service: host "localhost" on the socket of
// LocalServiceSocketFromEnvironment() (base/runtime_directory.h). Called
// once by each program's main, not by the logic.
[[nodiscard]] ServiceAddress ServiceAddressFromEnvironment();

// scheme + "://" + host + "/create.php", where long URLs are stored.
[[nodiscard]] Text CreateEndpoint(const ServiceAddress& service);

// scheme + "://" + host + "/query.php", where long URLs are looked up.
[[nodiscard]] Text QueryEndpoint(const ServiceAddress& service);

// scheme + "://" + host + "/", the text in front of the code in every short link
// the service hands out.
[[nodiscard]] Text ShortLinkPrefix(const ServiceAddress& service);

}  // namespace lumerin

#endif  // LUMERIN_LINKSTORE_SERVICE_ADDRESS_H_
