// The client of the link service: store a long URL, look one up.
//
// Each call sends one form-encoded POST through WebRequest and reads the small
// JSON answer by its fixed markers; there is no JSON parser. The request
// bodies are sent byte for byte as given, nothing percent-encoded: the
// records that Lumerin stores hold only a marker and hexadecimal digits.
//
// The two-argument forms give the empty text for every failure (no
// connection, an error answer, an answer without the markers). The forms
// that take a RequestControl say which failure it was (link_service.h),
// reading the HTTP status and Retry-After that the web layer hands out and
// the err_msg of an answer that lacks the markers. Nothing is retried here
// (busy_retry.h does that). ContractLinkService (contract_link_service.h)
// offers these calls through the LinkService interface.
#ifndef LUMERIN_LINKSTORE_SHORT_LINK_CLIENT_H_
#define LUMERIN_LINKSTORE_SHORT_LINK_CLIENT_H_

#include <string_view>

#include "linkstore/link_service.h"
#include "linkstore/service_address.h"
#include "text/text_types.h"

namespace lumerin {

// Stores `longUrl` at the service's create endpoint with the body
// "url=" + longUrl + "&alias=&access_type=web" and returns its short code:
// the text between "{\"tinyurl\":\"" and the next "\",\"" in the answer,
// with every backslash removed in one pass, then every occurrence of the
// short-link prefix removed, pass after pass until the code holds none (not
// one pass: "http://http://HOST/HOST/c" gives "c"). A short link that still
// begins with "http://" or "https://", an authority and "/" (the service
// known under another name, say localhost for 127.0.0.1) loses that part too.
// What is left must be a code: at least 5 bytes, none of them "/", ":", "-",
// a blank or a control byte; anything else could never be restored, so it
// gives the empty text, as does a missing marker (so also tinyurl as the
// last member of the answer).
//   answer {"tinyurl":"http:\/\/HOST\/Ab3dE","status":0}   gives  "Ab3dE"
//   answer {"tinyurl":"http:\/\/x\/ab\/cd","status":0}    gives  ""
// The RequestControl form fails with kFailedPrecondition (the message: the
// link less its backslashes and prefixes) where the other gives the empty
// text for a link that is not a code.
[[nodiscard]] Text CreateShortLink(const ServiceAddress& service, std::string_view longUrl);
[[nodiscard]] LinkAnswer CreateShortLink(const ServiceAddress& service, std::string_view longUrl,
                                         const RequestControl& control);

// Looks up the long URL behind `code` at the service's query endpoint with the
// body "tinyurl=" + short-link prefix + code + "&access_type=web" (the code as
// it comes, also when empty) and returns the text between "\"longurl\":\"" and
// the next "\"}" in the answer, unchanged: no escape sequence is removed. The
// empty text when either marker is missing. The RequestControl form fails
// with kNotFound for an answer of HTTP status 404 without the markers.
[[nodiscard]] Text LookupShortLink(const ServiceAddress& service, std::string_view code);
[[nodiscard]] LinkAnswer LookupShortLink(const ServiceAddress& service, std::string_view code,
                                         const RequestControl& control);

}  // namespace lumerin

#endif  // LUMERIN_LINKSTORE_SHORT_LINK_CLIENT_H_
