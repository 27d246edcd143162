// The addresses of the window's link service that the window hands to a
// person or takes from one: share links, the service a pasted link names,
// and the page 链接服务 opens.
#ifndef LUMERIN_APP_SERVICE_LINKS_H_
#define LUMERIN_APP_SERVICE_LINKS_H_

#include <QUrl>
#include <optional>
#include <string_view>

#include "linkstore/service_address.h"
#include "settings/service_location.h"
#include "text/text_types.h"

namespace lumerin {

// The share link of `code` at `service`: the short-link prefix the service
// hands out (ShortLinkPrefix) followed by the code, blanks around it
// dropped. nullopt when `service` is the per-user one on this machine, whose
// links open nowhere else, or when `code` is no code: empty, the failure
// result "0", or holding a blank, a control character, a byte outside
// ASCII, "/", "?" or "#".
//   ShareLinkOf(ServiceAddress{"links.example", "", "https"}, "Ab3dE")
//     == "https://links.example/Ab3dE"
[[nodiscard]] std::optional<Text> ShareLinkOf(const ServiceAddress& service, std::string_view code);

// The service a pasted share link names (settings/pasted_code.h), trusted
// as `configured` is: with its ca-file.
[[nodiscard]] ServiceAddress LinkedService(const ServiceLocation& location,
                                           const ServiceAddress& configured);

// The page 链接服务 opens: the home page "scheme://host/" of a service a
// browser can reach. The per-user service listens on a Unix socket that no
// browser reaches, so for it the link keeps its health address
// "http://localhost/healthz", which opens only where a service answers on
// that host's port 80.
[[nodiscard]] QUrl ServiceHomePage(const ServiceAddress& service);

}  // namespace lumerin

#endif  // LUMERIN_APP_SERVICE_LINKS_H_
