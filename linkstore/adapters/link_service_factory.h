// The link service of a kind, as the settings name it.
//
// Example:
//   StatusOr<std::unique_ptr<LinkService>> service =
//       MakeLinkService("shlink", "https://s.example.org", {.apiKey = key});
//   if (!service.ok()) Tell(service.status().message());
#ifndef LUMERIN_LINKSTORE_ADAPTERS_LINK_SERVICE_FACTORY_H_
#define LUMERIN_LINKSTORE_ADAPTERS_LINK_SERVICE_FACTORY_H_

#include <memory>
#include <string>
#include <string_view>

#include "base/status.h"
#include "linkstore/link_service.h"

namespace lumerin {

// A shortener's credentials, as the settings give them. Each is kept only
// inside the service made from it and never shows in a message.
struct LinkServiceCredentials {
  // Shlink's or Kutt's API key, or YOURLS' signature token.
  std::string apiKey;
  // YOURLS' login, used when apiKey is empty.
  std::string username;
  std::string password;
};

// The service of `kind` at `serviceUrl`:
//   lumerin  ContractLinkService at "host[:port]" or "http://host[:port]"
//   yourls   YourlsLinkService at "http(s)://host[/path]" (token, or login, or none)
//   shlink   ShlinkLinkService at "http(s)://host[/path]" (apiKey required)
//   kutt     KuttLinkService at "http(s)://host[/path]" (apiKey required)
// kInvalidArgument, in words naming the setting to fix, for an unknown kind,
// an unusable URL or a missing credential. A shortener reached over https
// trusts only the authorities in `caFile` when it is not empty.
[[nodiscard]] StatusOr<std::unique_ptr<LinkService>> MakeLinkService(
    std::string_view kind, std::string_view serviceUrl, const LinkServiceCredentials& credentials,
    std::string_view caFile = {});

}  // namespace lumerin

#endif  // LUMERIN_LINKSTORE_ADAPTERS_LINK_SERVICE_FACTORY_H_
