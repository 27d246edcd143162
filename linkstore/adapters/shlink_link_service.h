// A Shlink installation as a link service, through its REST API v3.
//
// Store posts /rest/v3/short-urls with the long URL, a customSlug of the
// adapter's own drawing (five characters a person can read out,
// slug_drawing.h) and findIfExists,
// and draws again when Shlink answers that the slug is in use. The slug
// handed back must be the one asked for, up to letter case (Shlink in its
// loose short-URL mode folds slugs to lower case and then matches them in any
// case). Look gets /rest/v3/short-urls/{code}. The API key travels in the
// X-Api-Key header only.
//
// Failures: kUnauthenticated (the API key refused), kResourceExhausted (HTTP
// 429 with its Retry-After), kInvalidArgument (Shlink refused the long URL:
// the message says which check and what to change), kFailedPrecondition
// (Shlink handed out another slug), kAlreadyExists (every slug drawn was
// taken), kNotFound (Look: no such short code), kUnavailable,
// kDeadlineExceeded, kCancelled, kUnknown. No message holds the key.
#ifndef LUMERIN_LINKSTORE_ADAPTERS_SHLINK_LINK_SERVICE_H_
#define LUMERIN_LINKSTORE_ADAPTERS_SHLINK_LINK_SERVICE_H_

#include <optional>
#include <string>
#include <string_view>

#include "linkstore/link_service.h"
#include "text/text_types.h"

namespace lumerin {

struct ShlinkSettings {
  // Where the installation answers and its short links begin, e.g.
  // "https://s.example.org".
  Text baseUrl;
  // An API key of the installation (shlink api-key:generate).
  std::string apiKey;
  // When not empty, the only certificate authorities trusted over https.
  Text caFile{};
};

class ShlinkLinkService final : public LinkService {
 public:
  // Nothing is sent before the first request.
  explicit ShlinkLinkService(ShlinkSettings settings);

  [[nodiscard]] LinkAnswer Store(std::string_view longUrl,
                                 const RequestControl& control) const override;
  [[nodiscard]] LinkAnswer Look(std::string_view code,
                                const RequestControl& control) const override;
  // baseUrl + "/" + code.
  [[nodiscard]] Text ShortLink(std::string_view code) const override;
  // The code of baseUrl + "/" + code.
  [[nodiscard]] std::optional<Text> CodeOfLink(std::string_view link) const override;

 private:
  [[nodiscard]] std::optional<LinkAnswer> StoreUnder(std::string_view longUrl, const Text& slug,
                                                     const RequestControl& control) const;

  const ShlinkSettings settings_;
  const Text base_;
};

}  // namespace lumerin

#endif  // LUMERIN_LINKSTORE_ADAPTERS_SHLINK_LINK_SERVICE_H_
