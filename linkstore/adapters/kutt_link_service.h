// A Kutt installation as a link service, through its API v2.
//
// Store posts /api/v2/links with the long URL as target and a customurl of
// the adapter's own drawing (five characters a person can read out,
// slug_drawing.h: Kutt's own addresses may hold "-" and "_"), and draws again when Kutt says the
// custom URL is in use; the address handed back must be the one asked for. The API offers no
// look-up by address, so Look follows the short link's redirect (redirect_link_service.h). The API
// key travels in the X-API-KEY header only.
//
// Failures: kUnauthenticated (the API key refused), kResourceExhausted (HTTP
// 429 with its Retry-After), kInvalidArgument (Kutt refused the long URL: the
// message says what to change), kFailedPrecondition (Kutt handed out another
// address), kAlreadyExists (every address drawn was taken), kNotFound (Look),
// kUnavailable, kDeadlineExceeded, kCancelled, kUnknown. No message holds the
// key.
#ifndef LUMERIN_LINKSTORE_ADAPTERS_KUTT_LINK_SERVICE_H_
#define LUMERIN_LINKSTORE_ADAPTERS_KUTT_LINK_SERVICE_H_

#include <optional>
#include <string>
#include <string_view>

#include "linkstore/link_service.h"
#include "text/text_types.h"

namespace lumerin {

struct KuttSettings {
  // Where the installation answers and its short links begin, e.g.
  // "https://kutt.example.org".
  Text baseUrl;
  // An API key from the installation's settings page.
  std::string apiKey;
  // When not empty, the only certificate authorities trusted over https.
  Text caFile{};
};

class KuttLinkService final : public LinkService {
 public:
  // Nothing is sent before the first request.
  explicit KuttLinkService(KuttSettings settings);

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
  [[nodiscard]] std::optional<LinkAnswer> StoreUnder(std::string_view longUrl, const Text& slug,
                                                     const RequestControl& control) const;

  const KuttSettings settings_;
  const Text base_;
};

}  // namespace lumerin

#endif  // LUMERIN_LINKSTORE_ADAPTERS_KUTT_LINK_SERVICE_H_
