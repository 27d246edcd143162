// Any shortener that redirects, for looking links up only: the long URL
// behind a short link is the Location of the shortener's 301, 302, 307 or
// 308 answer to a GET of the link, asked without following it. So a pasted
// link of a shortener Lumerin has no settings for still restores, as long as
// its redirect leads to one of Lumerin's records.
//
// Example, restoring a pasted link:
//   StatusOr<PastedLink> pasted = ReadPastedLink("https://sho.rt/ab3dE");
//   const RedirectLinkService service(pasted->base);
//   TransferOutcome outcome = RestoreText(service, pasted->code, key, options);
#ifndef LUMERIN_LINKSTORE_ADAPTERS_REDIRECT_LINK_SERVICE_H_
#define LUMERIN_LINKSTORE_ADAPTERS_REDIRECT_LINK_SERVICE_H_

#include <optional>
#include <string_view>

#include "base/status.h"
#include "linkstore/link_service.h"
#include "text/text_types.h"

namespace lumerin {

// True when `longUrl` begins with the marker of one of Lumerin's records
// (part or index record, in the compatible or the strong format).
[[nodiscard]] bool IsRecordUrl(std::string_view longUrl);

// The long URL behind the short link `link` by its redirect (see above):
// kNotFound for 404 or 410, kResourceExhausted for 429, kInvalidArgument for
// a redirect elsewhere than to a record, kUnknown for any other answer, and
// the transport failures of link_service.h. An https link's certificate must
// come from the authorities in `caFile` when it is not empty, else from the
// system's.
[[nodiscard]] LinkAnswer LookByRedirect(std::string_view link, const RequestControl& control,
                                        std::string_view caFile = {});

// A short link cut into the shortener's base and the code.
struct PastedLink {
  Text base;  // "http(s)://authority" plus any path before the code
  Text code;
};

// `link` as "http(s)://authority[/path]/code" with a storable code (at least
// 5 characters, no "-", "/", ":", "?", "#"); kInvalidArgument otherwise.
[[nodiscard]] StatusOr<PastedLink> ReadPastedLink(std::string_view link);

class RedirectLinkService final : public LinkService {
 public:
  // The shortener whose short links are `baseUrl` + "/" + code; over https
  // trusting only `caFile`'s authorities when it is not empty.
  explicit RedirectLinkService(Text baseUrl, Text caFile = {});

  // Always kUnknown: a shortener known only by its redirects cannot store.
  [[nodiscard]] LinkAnswer Store(std::string_view longUrl,
                                 const RequestControl& control) const override;
  // LookByRedirect(ShortLink(code)).
  [[nodiscard]] LinkAnswer Look(std::string_view code,
                                const RequestControl& control) const override;
  // baseUrl + "/" + code.
  [[nodiscard]] Text ShortLink(std::string_view code) const override;
  // The code of baseUrl + "/" + code.
  [[nodiscard]] std::optional<Text> CodeOfLink(std::string_view link) const override;

 private:
  const Text base_;
  const Text caFile_;
};

}  // namespace lumerin

#endif  // LUMERIN_LINKSTORE_ADAPTERS_REDIRECT_LINK_SERVICE_H_
