// Restoring a whole short link someone pasted: from the configured service
// when the link is one of its own, else from the link's own host, whatever
// is configured, so a shared link restores on any machine.
//
// A link to another host is first asked as Lumerin's own service; when that
// host answers but not as one (no such record, an error answer), the link is
// followed as any shortener's redirect (RedirectLinkService), so links of a
// YOURLS, Shlink or Kutt installation restore without settings for it.
//
// Example:
//   StatusOr<std::optional<PastedLinkService>> pasted =
//       ServiceOfPastedLink(text, configured, settings.caFile);
//   if (pasted.ok() && pasted->has_value())
//     outcome = RestorePastedLink(**pasted, key, options);
#ifndef LUMERIN_LOCALSERVICE_PASTED_LINK_H_
#define LUMERIN_LOCALSERVICE_PASTED_LINK_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/status.h"
#include "linkstore/link_service.h"
#include "linkstore/transfer.h"
#include "localservice/configured_service.h"

namespace lumerin {

struct PastedLinkService {
  // The code inside the link.
  std::string code;
  // The link's host[:port] as a person reads it, for messages; empty when
  // the link is the configured service's own.
  std::string host;
  // Asked first: the configured service for its own links, else Lumerin's
  // own service at the link's scheme, host and port.
  std::shared_ptr<const LinkService> service;
  // Asked when `service` answered but holds no such record of ours; null for
  // the per-user service's own links (they name no host a redirect could
  // come from).
  std::shared_ptr<const LinkService> redirect;
  // The configured service's preparation when the link is its own (the
  // per-user service's "http://localhost/CODE"); empty otherwise.
  std::function<Status()> prepare;
};

// Pasted text cut at a link's fragment: `link` is what comes before the
// first "#" of an "http://" or "https://" link, `key` what follows it (the
// random key a keyless strong text travels with; never sent anywhere). Text
// that is no such link is all `link`, with no key.
//   SplitLinkKey("https://h/Ab3dE#k") == {"https://h/Ab3dE", "k"}
//   SplitLinkKey("Ab#3dE") == {"Ab#3dE", ""}
struct LinkAndKey {
  std::string_view link;
  std::string_view key;
};
[[nodiscard]] LinkAndKey SplitLinkKey(std::string_view text);

// The services for `text` (blanks already trimmed) when it is a whole
// "http://" or "https://" link, nullopt when it is a bare code. A link to
// another host is reached over its own scheme, trusting `caFile`'s
// authorities when it is not empty. Fails, sending nothing, when the link
// names no usable service (a path before the code, a bad port, user
// information, ...) or holds no code.
[[nodiscard]] StatusOr<std::optional<PastedLinkService>> ServiceOfPastedLink(
    std::string_view text, const ConfiguredService& configured, const std::string& caFile);

// RestoreText at link.service; when that fails because the host holds no
// such record of ours or answered an error (kNoRecord, kServiceError,
// kNotACode) and link.redirect is set, RestoreText at link.redirect. The
// outcome is the redirect's when it succeeds or fails for another reason
// than a missing record, else the first one's.
[[nodiscard]] TransferOutcome RestorePastedLink(const PastedLinkService& link, std::string_view key,
                                                const TransferOptions& options);

}  // namespace lumerin

#endif  // LUMERIN_LOCALSERVICE_PASTED_LINK_H_
