/*
 * Uses Shlink's REST v3 in both directions. Store hands StoreUnderDrawnSlug a callback that posts
 * the long URL under each drawn slug through StoreUnder, and Look gets one short URL by its code.
 * Non-2xx answers go through ProblemAnswer, whose nullopt marks a slug already in use and so asks
 * for another draw. A success counts only when the shortCode handed back matches the slug up to
 * ASCII case and is a storable code. Both paths pass their answer through RedactedAnswer with the
 * API key.
 */
#include "linkstore/adapters/shlink_link_service.h"

#include <algorithm>
#include <utility>

#include "linkstore/adapters/json_reader.h"
#include "linkstore/adapters/shortener_exchange.h"
#include "linkstore/adapters/slug_drawing.h"

namespace lumerin {

namespace {

constexpr std::string_view kName = "Shlink";
constexpr int kHttpUnauthorized = 401;
constexpr int kHttpForbidden = 403;
constexpr int kHttpNotFound = 404;
constexpr int kHttpTooManyRequests = 429;

// The kind of a problem answer: the last segment of its type, which names the
// error both in the v3 form (https://shlink.io/api/error/non-unique-slug) and
// in the older one (INVALID_SLUG).
std::string ProblemKind(const JsonValue& problem) {
  const std::string type = problem.StringMember("type").value_or("");
  const std::size_t slash = type.rfind('/');
  return slash == std::string::npos ? type : type.substr(slash + 1);
}

bool IsOneOf(std::string_view kind, std::initializer_list<std::string_view> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // Equal sizes are checked first, so std::equal never reads past b. Only ASCII A–Z fold (+32
  // turns 'A' into 'a'); other bytes must match exactly.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) {
             return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
           };
           return lower(x) == lower(y);
         });
}

// The failure an answer other than success stands for; nullopt for a slug
// already in use.
std::optional<LinkAnswer> ProblemAnswer(const ShortenerExchange& exchange,
                                        const StatusOr<JsonValue>& json) {
  // 429 is decided before the body is looked at, so a rate limit is reported whatever type the
  // body names.
  if (exchange.httpStatus == kHttpTooManyRequests) return RateLimited(exchange, kName);
  const std::string kind = json.ok() ? ProblemKind(*json) : std::string();
  // detail is preferred, title is the fallback, and an unreadable body gives no words.
  const std::string words =
      json.ok() ? json->StringMember("detail").value_or(json->StringMember("title").value_or(""))
                : std::string();
  // This is checked before the status codes, so a taken slug means a redraw even under 401 or 404.
  if (IsOneOf(kind, {"non-unique-slug", "INVALID_SLUG"})) return std::nullopt;
  if (exchange.httpStatus == kHttpUnauthorized || exchange.httpStatus == kHttpForbidden ||
      IsOneOf(kind, {"invalid-api-key", "INVALID_API_KEY"})) {
    return LinkAnswer{UnauthenticatedError("Shlink refused the API key (" + Quoted(words) +
                                           "): check api-key or api-key-file")};
  }
  if (IsOneOf(kind, {"invalid-url", "INVALID_URL"})) {
    return LinkAnswer{InvalidArgumentError(
        "Shlink refused the long URL because it could not reach it (" + Quoted(words) +
        "); Lumerin's records are not reachable pages: switch off Shlink's URL validation "
        "(validate_url / VALIDATE_URLS false)")};
  }
  if (IsOneOf(kind, {"invalid-data", "INVALID_ARGUMENT"})) {
    return LinkAnswer{
        InvalidArgumentError("Shlink refused the long URL as invalid data (" + Quoted(words) +
                             "); it must accept http:// URLs of up to 1812 characters")};
  }
  // A bare 404 counts as not found even without a recognised kind.
  if (IsOneOf(kind, {"short-url-not-found", "INVALID_SHORTCODE"}) ||
      exchange.httpStatus == kHttpNotFound) {
    return LinkAnswer{
        NotFoundError("Shlink: " + Quoted(words.empty() ? "no such short URL" : words))};
  }
  return LinkAnswer{UnknownError("Shlink answered HTTP " + std::to_string(exchange.httpStatus) +
                                 (words.empty() ? std::string() : ": " + Quoted(words)))};
}

}  // namespace

ShlinkLinkService::ShlinkLinkService(ShlinkSettings settings)
    : settings_(std::move(settings)), base_(TrimBaseUrl(settings_.baseUrl)) {}

std::optional<LinkAnswer> ShlinkLinkService::StoreUnder(std::string_view longUrl, const Text& slug,
                                                        const RequestControl& control) const {
  ShortenerRequest request;
  request.caFile = settings_.caFile;
  request.url = base_ + "/rest/v3/short-urls";
  request.post = true;
  // Header lines are joined with CRLF; the key goes only into this header, never into the URL or
  // the body.
  request.headers = "X-Api-Key: " + settings_.apiKey +
                    "\r\nContent-Type: application/json\r\nAccept: application/json";
  request.body = "{\"longUrl\":" + JsonString(longUrl) + ",\"customSlug\":" + JsonString(slug) +
                 ",\"findIfExists\":true}";
  const ShortenerExchange exchange = Exchange(request, control);
  // The optional is returned as is; a transport failure is never nullopt, so it never triggers a
  // redraw.
  if (std::optional<LinkAnswer> failure = TransportFailure(exchange)) return failure;
  const StatusOr<JsonValue> json = ReadJson(exchange.body);
  const bool success = exchange.httpStatus >= 200 && exchange.httpStatus < 300;
  // Returns nullopt for a taken slug, which is the signal to draw another slug.
  if (!success) return ProblemAnswer(exchange, json);
  const std::string handedOut = json.ok() ? json->StringMember("shortCode").value_or("") : "";
  if (handedOut.empty()) {
    return LinkAnswer{UnknownError("Shlink's answer names no shortCode")};
  }
  // handedOut, not slug, is returned, so a slug lower-cased by loose mode is kept as Shlink has
  // it. "other1" fails the case check and "1" fails the storable check; both end in
  // kFailedPrecondition.
  if (SameIgnoringCase(handedOut, slug) && IsStorableCode(handedOut)) {
    return LinkAnswer{handedOut};
  }
  return LinkAnswer{FailedPreconditionError("Shlink stored the link under \"" + Quoted(handedOut) +
                                            "\" instead of the slug \"" + slug +
                                            "\" Lumerin asked for")};
}

LinkAnswer ShlinkLinkService::Store(std::string_view longUrl, const RequestControl& control) const {
  LinkAnswer answer = StoreUnderDrawnSlug(kReadableSlugAlphabet, kName, control,
                                          [&](const Text& slug, const RequestControl& left) {
                                            // longUrl is captured by reference, and each call uses
                                            // the control the drawer passes rather than the
                                            // caller's.
                                            return StoreUnder(longUrl, slug, left);
                                          });
  // Strips the key from any message, including text the server echoed back.
  return RedactedAnswer(std::move(answer), {settings_.apiKey});
}

LinkAnswer ShlinkLinkService::Look(std::string_view code, const RequestControl& control) const {
  ShortenerRequest request;
  request.caFile = settings_.caFile;
  request.url = base_ + "/rest/v3/short-urls/" + PercentEncoded(code);
  request.headers = "X-Api-Key: " + settings_.apiKey + "\r\nAccept: application/json";
  const ShortenerExchange exchange = Exchange(request, control);
  LinkAnswer answer = [&] {
    if (std::optional<LinkAnswer> failure = TransportFailure(exchange)) return *failure;
    const StatusOr<JsonValue> json = ReadJson(exchange.body);
    if (exchange.httpStatus < 200 || exchange.httpStatus >= 300) {
      std::optional<LinkAnswer> problem = ProblemAnswer(exchange, json);
      // A slug-taken answer means nothing for a look-up, so it becomes kUnknown rather than
      // nullopt.
      return problem ? std::move(*problem)
                     : LinkAnswer{UnknownError("Shlink refused the short code")};
    }
    std::optional<std::string> longUrl = json.ok() ? json->StringMember("longUrl") : std::nullopt;
    // An empty longUrl is treated like a missing one.
    if (!longUrl || longUrl->empty()) {
      return LinkAnswer{UnknownError("Shlink's answer names no longUrl")};
    }
    return LinkAnswer{std::move(*longUrl)};
  }();
  return RedactedAnswer(std::move(answer), {settings_.apiKey});
}

// Unlike Look's request path, this joins the code without percent-encoding.
Text ShlinkLinkService::ShortLink(std::string_view code) const { return base_ + "/" + Text(code); }

std::optional<Text> ShlinkLinkService::CodeOfLink(std::string_view link) const {
  return CodeAfterBase(base_, link);
}

}  // namespace lumerin
