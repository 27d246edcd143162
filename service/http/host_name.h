// Which host names may be written into short links.
//
// A short link is "http://HOST/CODE"; HOST comes from --public-host or from
// the Host header of the request, which any client may fill with anything.
// Only a plain authority is accepted, so that no client can make the service
// write a path, a user name, a quote or a control byte into an answer.
#ifndef LUMERIN_SERVICE_HTTP_HOST_NAME_H_
#define LUMERIN_SERVICE_HTTP_HOST_NAME_H_

#include <cstddef>
#include <string_view>

namespace lumerin {

// The longest host accepted, port included.
inline constexpr std::size_t kMaxHostLength = 255;

// True when `host` is a host name (labels of 0-9A-Za-z and "-", joined by
// "."), an IPv4 address, or an IPv6 address in brackets, followed by an
// optional ":PORT" (1 to 65535), in at most kMaxHostLength bytes.
//
//   IsAcceptableHost("localhost:7312") && IsAcceptableHost("[::1]:80")
//   !IsAcceptableHost("a/b") && !IsAcceptableHost("user@host") && !IsAcceptableHost("h:0")
[[nodiscard]] bool IsAcceptableHost(std::string_view host);

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_HTTP_HOST_NAME_H_
