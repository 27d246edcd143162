// A YOURLS installation as a link service, through its yourls-api.php.
//
// Store asks action=shorturl for a keyword of the adapter's own drawing (five
// characters a person can read out, which YOURLS keeps whatever its character
// set; both cases and every digit when the settings say so) and draws
// again when YOURLS says the keyword exists. Look asks action=expand. Every
// request is a form POST with format=json, so no credential ends up in a URL
// or a server's access log.
//
// Authentication, in this order: the signature token (by default in its
// time-limited form, timestamp and md5(timestamp + token), so the token
// itself never travels), else username and password, else none (a public
// installation).
//
// Failures: kUnauthenticated (authentication refused), kResourceExhausted
// (HTTP 429, with its Retry-After), kInvalidArgument (YOURLS refused the long
// URL: the message says what to allow), kFailedPrecondition (YOURLS changed
// the keyword asked for, or holds the record under a keyword Lumerin cannot
// keep), kAlreadyExists (every keyword drawn was taken), kNotFound (Look: no
// such keyword), kUnavailable, kDeadlineExceeded, kCancelled, kUnknown. No
// message ever holds the token or the password.
#ifndef LUMERIN_LINKSTORE_ADAPTERS_YOURLS_LINK_SERVICE_H_
#define LUMERIN_LINKSTORE_ADAPTERS_YOURLS_LINK_SERVICE_H_

#include <optional>
#include <string>
#include <string_view>

#include "linkstore/link_service.h"
#include "text/text_types.h"

namespace lumerin {

struct YourlsSettings {
  // Where the installation answers and its short links begin, e.g.
  // "https://sho.rt": the API is baseUrl + "/yourls-api.php".
  Text baseUrl;
  // The signature token of the user's tools page; when set, username and
  // password are not used.
  std::string signatureToken;
  // Sends the token itself instead of its time-limited signature.
  bool plainSignature = false;
  std::string username;
  std::string password;
  // The installation keeps upper-case letters (YOURLS_URL_CONVERT 62), and
  // its keywords are drawn from both cases for the larger code space, at the
  // price of codes that read out well.
  bool mixedCaseKeywords = false;
  // When not empty, the only certificate authorities trusted over https.
  Text caFile{};
};

class YourlsLinkService final : public LinkService {
 public:
  // Nothing is sent before the first request.
  explicit YourlsLinkService(YourlsSettings settings);

  // action=shorturl under a drawn keyword (see above).
  [[nodiscard]] LinkAnswer Store(std::string_view longUrl,
                                 const RequestControl& control) const override;
  // action=expand of `code`; the answer's longurl.
  [[nodiscard]] LinkAnswer Look(std::string_view code,
                                const RequestControl& control) const override;
  // baseUrl + "/" + code.
  [[nodiscard]] Text ShortLink(std::string_view code) const override;
  // The code of baseUrl + "/" + code.
  [[nodiscard]] std::optional<Text> CodeOfLink(std::string_view link) const override;

 private:
  // The authentication fields of a form body, each "&name=value".
  [[nodiscard]] std::string AuthenticationFields() const;
  [[nodiscard]] std::optional<LinkAnswer> StoreUnder(std::string_view longUrl, const Text& keyword,
                                                     const RequestControl& control) const;

  const YourlsSettings settings_;
  const Text base_;
};

}  // namespace lumerin

#endif  // LUMERIN_LINKSTORE_ADAPTERS_YOURLS_LINK_SERVICE_H_
