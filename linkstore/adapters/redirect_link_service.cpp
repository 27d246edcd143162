/*
 * Finds the long URL behind a short link by asking the shortener for the link without following
 * its redirect, and keeps the Location only when it opens with a record marker. ReadPastedLink
 * cuts a pasted link into base and code. RedirectLinkService fixes the base and CA file, sends
 * Look through LookByRedirect, and refuses to store, so it serves restoring only.
 */
#include "linkstore/adapters/redirect_link_service.h"

#include <array>
#include <string>
#include <utility>

#include "linkstore/adapters/shortener_exchange.h"
#include "linkstore/record_format.h"

namespace lumerin {

namespace {

// The markers that open Lumerin's records: the compatible format's two and
// the strong format's two.
constexpr std::array<std::string_view, 4> kRecordMarkers = {kSinglePartMarker, kIndexMarker,
                                                            "http://txs1?", "http://ixs1?"};

// 303 is left out, so a See Other answer falls to the kUnknown branch of LookByRedirect.
bool IsRedirect(int httpStatus) {
  return httpStatus == 301 || httpStatus == 302 || httpStatus == 307 || httpStatus == 308;
}

}  // namespace

// A prefix match only: the marker's case must match, and nothing after the marker is checked.
bool IsRecordUrl(std::string_view longUrl) {
  for (const std::string_view marker : kRecordMarkers) {
    if (longUrl.starts_with(marker)) return true;
  }
  return false;
}

LinkAnswer LookByRedirect(std::string_view link, const RequestControl& control,
                          std::string_view caFile) {
  ShortenerRequest request;
  request.url = Text(link);
  request.caFile = Text(caFile);
  // The 3xx answer itself, with its Location, is what is wanted, so the redirect must not be
  // followed.
  request.noRedirect = true;
  const ShortenerExchange exchange = Exchange(request, control);
  // Transport failures are decided before any status, so an unreachable shortener is reported as
  // such rather than as an HTTP answer.
  if (std::optional<LinkAnswer> failure = TransportFailure(exchange)) return *failure;
  if (IsRedirect(exchange.httpStatus)) {
    if (IsRecordUrl(exchange.location)) return LinkAnswer{exchange.location};
    return LinkAnswer{InvalidArgumentError("the short link leads to " + Quoted(exchange.location) +
                                           ", which is not a Lumerin record")};
  }
  if (exchange.httpStatus == 404 || exchange.httpStatus == 410) {
    return LinkAnswer{NotFoundError("the shortener knows no such short link")};
  }
  if (exchange.httpStatus == 429) return RateLimited(exchange, "the shortener");
  return LinkAnswer{UnknownError("the shortener answered HTTP " +
                                 std::to_string(exchange.httpStatus) + " instead of a redirect")};
}

StatusOr<PastedLink> ReadPastedLink(std::string_view link) {
  const std::size_t schemeEnd = link.find("://");
  const std::string_view scheme = link.substr(0, schemeEnd);
  const bool web = schemeEnd != std::string_view::npos &&
                   (scheme == "http" || scheme == "https" || scheme == "HTTP" || scheme == "HTTPS");
  const std::size_t lastSlash = link.rfind('/');
  if (!web || lastSlash <= schemeEnd + 3) {
    return InvalidArgumentError("not a short link: it must read http(s)://host/code");
  }
  // The base keeps no trailing slash, and the code is everything after the last slash, query
  // included, so "ab3dE?x" is refused below.
  PastedLink pasted{Text(link.substr(0, lastSlash)), Text(link.substr(lastSlash + 1))};
  if (!IsStorableCode(pasted.code)) {
    return InvalidArgumentError("not a short link Lumerin made: \"" + Quoted(pasted.code) +
                                "\" is not a code");
  }
  return pasted;
}

RedirectLinkService::RedirectLinkService(Text baseUrl, Text caFile)
    : base_(TrimBaseUrl(baseUrl)), caFile_(std::move(caFile)) {}

LinkAnswer RedirectLinkService::Store(std::string_view /*longUrl*/,
                                      const RequestControl& /*control*/) const {
  return LinkAnswer{UnknownError(
      "a shortener known only by its redirects cannot store texts; set kind to lumerin, yourls, "
      "shlink or kutt")};
}

LinkAnswer RedirectLinkService::Look(std::string_view code, const RequestControl& control) const {
  // The code is percent-encoded here, while ShortLink joins it unchanged.
  return LookByRedirect(ShortLink(PercentEncoded(code)), control, caFile_);
}

Text RedirectLinkService::ShortLink(std::string_view code) const {
  return base_ + "/" + Text(code);
}

std::optional<Text> RedirectLinkService::CodeOfLink(std::string_view link) const {
  return CodeAfterBase(base_, link);
}

}  // namespace lumerin
