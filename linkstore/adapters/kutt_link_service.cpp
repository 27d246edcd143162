/*
 * Stores and looks up links on a Kutt installation. Store hands StoreUnderDrawnSlug a callback
 * that posts one slug through StoreUnder. StoreUnder returns nullopt only when Kutt says the slug
 * is in use, which asks for another draw, and a LinkAnswer for every other outcome. ShortLink and
 * Look build links from base_, and CodeOfLink reads a code back out of them.
 */
#include "linkstore/adapters/kutt_link_service.h"

#include <utility>

#include "linkstore/adapters/json_reader.h"
#include "linkstore/adapters/redirect_link_service.h"
#include "linkstore/adapters/shortener_exchange.h"
#include "linkstore/adapters/slug_drawing.h"

namespace lumerin {

namespace {

constexpr std::string_view kName = "Kutt";
constexpr int kHttpUnauthorized = 401;
constexpr int kHttpForbidden = 403;
constexpr int kHttpTooManyRequests = 429;

// Plain substring search in Kutt's error text.
bool Mentions(std::string_view words, std::string_view part) {
  return words.find(part) != std::string_view::npos;
}

}  // namespace

KuttLinkService::KuttLinkService(KuttSettings settings)
    : settings_(std::move(settings)), base_(TrimBaseUrl(settings_.baseUrl)) {}

std::optional<LinkAnswer> KuttLinkService::StoreUnder(std::string_view longUrl, const Text& slug,
                                                      const RequestControl& control) const {
  ShortenerRequest request;
  request.caFile = settings_.caFile;
  request.url = base_ + "/api/v2/links";
  request.post = true;
  request.headers = "X-API-KEY: " + settings_.apiKey +
                    "\r\nContent-Type: application/json\r\nAccept: application/json";
  request.body = "{\"target\":" + JsonString(longUrl) + ",\"customurl\":" + JsonString(slug) +
                 ",\"reuse\":false}";
  const ShortenerExchange exchange = Exchange(request, control);
  // Transport problems are answered before any status code is looked at.
  if (std::optional<LinkAnswer> failure = TransportFailure(exchange)) return failure;
  if (exchange.httpStatus == kHttpTooManyRequests) return RateLimited(exchange, kName);
  const StatusOr<JsonValue> json = ReadJson(exchange.body);
  // words is empty when the body is not JSON or has no string "error" member.
  const std::string words = json.ok() ? json->StringMember("error").value_or("") : "";
  if (exchange.httpStatus == kHttpUnauthorized || exchange.httpStatus == kHttpForbidden) {
    return LinkAnswer{UnauthenticatedError("Kutt refused the API key (" + Quoted(words) +
                                           "): check api-key or api-key-file")};
  }
  if (exchange.httpStatus >= 200 && exchange.httpStatus < 300) {
    const std::string address = json.ok() ? json->StringMember("address").value_or("") : "";
    // Success counts only when the address Kutt returns equals the slug sent. Any other address,
    // including an empty one, is a failed precondition.
    if (address == slug) return LinkAnswer{address};
    return LinkAnswer{FailedPreconditionError("Kutt stored the link under \"" + Quoted(address) +
                                              "\" instead of the address \"" + slug +
                                              "\" Lumerin asked for")};
  }
  // Reached only for answers that are not 2xx, 401, 403 or 429.
  if (Mentions(words, "already in use")) return std::nullopt;  // taken: draw again
  // With no error text the answer is kUnknown with the HTTP status. Any other text is read as a
  // refusal of the long URL.
  if (words.empty()) {
    return LinkAnswer{UnknownError("Kutt answered HTTP " + std::to_string(exchange.httpStatus))};
  }
  return LinkAnswer{InvalidArgumentError(
      "Kutt refused the long URL (" + Quoted(words) +
      "); Lumerin stores long URLs such as http://txt1?<hex> of up to 1812 characters: Kutt must "
      "not ban or validate their hosts (txt1, idx1, txs1, ixs1) and must allow custom URLs and "
      "that length")};
}

LinkAnswer KuttLinkService::Store(std::string_view longUrl, const RequestControl& control) const {
  // The callback passes on the RequestControl it receives from StoreUnderDrawnSlug, not the
  // caller's original control.
  LinkAnswer answer = StoreUnderDrawnSlug(kReadableSlugAlphabet, kName, control,
                                          [&](const Text& slug, const RequestControl& left) {
                                            return StoreUnder(longUrl, slug, left);
                                          });
  // The API key is handed to RedactedAnswer for whatever answer comes back, success or failure.
  return RedactedAnswer(std::move(answer), {settings_.apiKey});
}

LinkAnswer KuttLinkService::Look(std::string_view code, const RequestControl& control) const {
  // The code is percent-encoded before it is placed in the short link whose redirect is followed.
  return LookByRedirect(ShortLink(PercentEncoded(code)), control, settings_.caFile);
}

Text KuttLinkService::ShortLink(std::string_view code) const { return base_ + "/" + Text(code); }

std::optional<Text> KuttLinkService::CodeOfLink(std::string_view link) const {
  return CodeAfterBase(base_, link);
}

}  // namespace lumerin
