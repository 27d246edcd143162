// The scheme ("http" or "https") a client reached the service by, which
// short links are written with.
//
// "https" when the service serves TLS itself. Behind a TLS-terminating
// reverse proxy every connection is plain HTTP; a proxy named by
// --trusted-proxy says how its own client came in its X-Forwarded-Proto
// header. Of several values (repeated headers, or a comma-separated list)
// the last one counts: the one written by the proxy nearest to the service,
// the earlier ones may come from the client. The header is ignored from any
// other peer, so no client can choose the scheme of the links it is given.
#ifndef LUMERIN_SERVICE_HTTP_FORWARDED_PROTO_H_
#define LUMERIN_SERVICE_HTTP_FORWARDED_PROTO_H_

#include <span>
#include <string_view>

struct MHD_Connection;

namespace lumerin {

// "https" when the last value of `headerValues` (the X-Forwarded-Proto
// headers in the order received, each possibly a list) is "https" in any
// case, else "http".
//
//   SchemeFromForwardedProto({"http, https"}) == "https"
//   SchemeFromForwardedProto({"https", "http"}) == "http"
[[nodiscard]] std::string_view SchemeFromForwardedProto(
    std::span<const std::string_view> headerValues);

// The scheme of a request on `connection`: "https" when `servesTls`; else
// from its X-Forwarded-Proto headers when `fromTrustedProxy`; else "http".
[[nodiscard]] std::string_view RequestScheme(MHD_Connection* connection, bool servesTls,
                                             bool fromTrustedProxy);

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_HTTP_FORWARDED_PROTO_H_
