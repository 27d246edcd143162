// What the shortener adapters share: one HTTP exchange with a shortener and
// the reading of its transport failures, the codes Lumerin can keep, the
// short links under a shortener's base URL, and keeping credentials out of
// every message.
#ifndef LUMERIN_LINKSTORE_ADAPTERS_SHORTENER_EXCHANGE_H_
#define LUMERIN_LINKSTORE_ADAPTERS_SHORTENER_EXCHANGE_H_

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "linkstore/link_service.h"
#include "text/text_types.h"

namespace lumerin {

// One request to a shortener.
struct ShortenerRequest {
  Text url;
  // POST when true (with `body`), else GET.
  bool post = false;
  // Header lines joined by CR LF, without a trailing CR LF; may hold a
  // credential, so it is never shown.
  Text headers;
  Text body;
  // True returns a redirect answer as it is instead of following it.
  bool noRedirect = false;
  // When not empty, the PEM file of the only certificate authorities an
  // https shortener's certificate may come from (else the system's).
  Text caFile;
};

// What came back.
struct ShortenerExchange {
  // The body as text (up to its first zero byte).
  Text body;
  // Why no answer arrived (web_request.h); success when one did.
  Status status;
  int httpStatus = 0;
  std::chrono::seconds retryAfter{0};
  // The answer's Location value, empty when it names none.
  Text location;
};

// Sends `request` under `control` through WebRequest. Safe from any thread.
[[nodiscard]] ShortenerExchange Exchange(const ShortenerRequest& request,
                                         const RequestControl& control);

// The answer for an exchange that brought no answer (unreachable, timed out,
// stopped, or an unreadable answer), nullopt when an answer arrived.
[[nodiscard]] std::optional<LinkAnswer> TransportFailure(const ShortenerExchange& exchange);

// The answer for HTTP 429: kResourceExhausted with the wait the shortener
// asked for, so the transfer's busy back-off applies.
[[nodiscard]] LinkAnswer RateLimited(const ShortenerExchange& exchange, std::string_view shortener);

// True for a value Lumerin can keep as a code: at least kMinCodeLength bytes,
// none of them "/", ":", "-", "?", "#", a blank, a control byte or DEL.
[[nodiscard]] bool IsStorableCode(std::string_view value);

// `baseUrl` ("http(s)://host[:port][/path]") without its trailing slashes;
// every short link of the shortener is this, "/" and the code.
[[nodiscard]] Text TrimBaseUrl(std::string_view baseUrl);

// The code in `link` when it is `base` + "/" + a storable code (the scheme
// compared without regard to letter case), nullopt otherwise.
[[nodiscard]] std::optional<Text> CodeAfterBase(std::string_view base, std::string_view link);

// `message` with every occurrence of each non-empty secret replaced by
// "[hidden]": a shortener that echoes what it was sent cannot carry a
// credential into a Status message.
[[nodiscard]] std::string Redacted(std::string message,
                                   std::initializer_list<std::string_view> secrets);

// The failure of `answer` with its message redacted of `secrets`; `answer`
// unchanged when it succeeded.
[[nodiscard]] LinkAnswer RedactedAnswer(LinkAnswer answer,
                                        std::initializer_list<std::string_view> secrets);

// `value` percent-encoded for a form body or a query: every byte other than
// A-Z a-z 0-9 "-" "." "_" "~" as %XX.
[[nodiscard]] std::string PercentEncoded(std::string_view value);

// `value` as a JSON string literal, quotes included; every byte below 0x20,
// the quote and the backslash escaped.
[[nodiscard]] std::string JsonString(std::string_view value);

// Stores under slugs of `alphabet` (slug_drawing.h): asks `attempt` with a
// fresh slug until it answers (nullopt means the slug is taken), at most
// kMaxSlugDraws times; then kAlreadyExists in words naming `shortener`. All
// attempts together keep to control.deadline: each is handed `control` with
// the time that is left, and none starts once it is used up
// (kDeadlineExceeded).
[[nodiscard]] LinkAnswer StoreUnderDrawnSlug(
    std::string_view alphabet, std::string_view shortener, const RequestControl& control,
    const std::function<std::optional<LinkAnswer>(const Text& slug, const RequestControl& left)>&
        attempt);

// The most bytes of a shortener's own words that go into a message.
inline constexpr std::size_t kMaxQuotedWords = 300;

// `words` cut to kMaxQuotedWords bytes and freed of control bytes, for
// quoting a shortener's message.
[[nodiscard]] std::string Quoted(std::string_view words);

}  // namespace lumerin

#endif  // LUMERIN_LINKSTORE_ADAPTERS_SHORTENER_EXCHANGE_H_
