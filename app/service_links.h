// The addresses of the window's link service that the window hands to a
// person or takes from one: share links, the code and service of a pasted
// one, and the page 链接服务 opens.
#ifndef LUMERIN_APP_SERVICE_LINKS_H_
#define LUMERIN_APP_SERVICE_LINKS_H_

#include <QUrl>
#include <optional>
#include <string_view>

#include "base/status.h"
#include "localservice/configured_service.h"
#include "localservice/pasted_link.h"
#include "text/text_types.h"

namespace lumerin {

// The share link of `code` at a service whose links begin with `linkBase`
// (ConfiguredService::linkBase): the prefix followed by the code, blanks around it
// dropped, then "#" and `key` when `key` is not empty (the random key of a
// strong shortening, which only the link carries). The per-user service's
// links ("http://localhost/CODE") restore on this machine only. nullopt when
// `code` is no code: empty, the failure result "0", or holding a blank, a
// control character, a byte outside ASCII, "/", "?" or "#".
//   ShareLinkOf("https://links.example/", "Ab3dE", "k") == "https://links.example/Ab3dE#k"
[[nodiscard]] std::optional<Text> ShareLinkOf(std::string_view linkBase, std::string_view code,
                                              std::string_view key = {});

// A short code as a person pastes it into the code box.
struct PastedCode {
  // The services of a share link (localservice/pasted_link.h); nullopt for a
  // bare code, which belongs to the window's own service.
  std::optional<PastedLinkService> link;
  // A bare code as it stands (for a link, link->code).
  Text code;
  // The key a link carries in its fragment ("#KEY") when it is not empty.
  std::optional<Text> key;
};

// Reads `pasted` (UTF-8) with the blanks around it dropped. Text beginning
// with "http://" or "https://" (in any case) is a share link
// scheme://host[:port]/CODE, optionally followed by "#KEY": the link without
// its fragment goes to ServiceOfPastedLink with `configured` and its
// ca-file. Anything else is a bare code.
//   ReadPastedCode(" https://links.example/Ab3dE#k3y\n", configured, "")
//     gives link {code "Ab3dE", host "links.example"} and key "k3y"
// A link that holds no code of ours, or whose service is malformed, is
// refused naming the link (without its fragment, which may hold a key) and
// why.
[[nodiscard]] StatusOr<PastedCode> ReadPastedCode(std::string_view pasted,
                                                  const ConfiguredService& configured,
                                                  const std::string& caFile);

// The page 链接服务 opens: the home page of a service a browser can reach.
// The per-user service listens on a Unix socket that no browser reaches, so
// for it the link keeps its health address "http://localhost/healthz", which
// opens only where a service answers on that host's port 80.
[[nodiscard]] QUrl ServiceHomePage(const ConfiguredService& service);

}  // namespace lumerin

#endif  // LUMERIN_APP_SERVICE_LINKS_H_
