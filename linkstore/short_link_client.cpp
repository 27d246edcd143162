#include "linkstore/short_link_client.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "linkstore/record_format.h"
#include "text/delimited.h"
#include "text/text_basic.h"
#include "text/text_convert.h"
#include "text/text_search.h"
#include "web/web_request.h"

namespace lumerin {

namespace {

// The method code of WebRequest that sends a POST.
constexpr int kPostMethod = 1;

// The answer markers: tinyurl must open the create answer's object and have a
// further member right after it; longurl must close the query answer's object.
constexpr std::string_view kShortLinkStart = "{\"tinyurl\":\"";
constexpr std::string_view kShortLinkEnd = "\",\"";
constexpr std::string_view kLongUrlStart = "\"longurl\":\"";
constexpr std::string_view kLongUrlEnd = "\"}";
constexpr std::string_view kErrorMessageStart = "\"err_msg\":\"";

constexpr int kHttpNotFound = 404;
constexpr int kHttpTooManyRequests = 429;
constexpr int kHttpFirstError = 400;

// One exchange with the service, as WebRequest left it.
struct Exchange {
  Text answer;  // the body as text, up to its first zero byte
  Status status;
  int httpStatus = 0;
  std::chrono::seconds retryAfter{0};
};

Exchange PostForm(const ServiceAddress& service, Text url, Text body,
                  const RequestControl& control) {
  WebRequestParameters request;
  request.url = std::move(url);
  request.unixSocket = service.unixSocket;
  request.caFile = service.caFile;
  request.method = kPostMethod;
  request.postText = std::move(body);
  request.deadline = control.deadline;
  request.stop = control.stop;
  Exchange exchange;
  exchange.answer = BytesToText(WebRequest(request));
  exchange.status = std::move(request.status);
  exchange.httpStatus = request.httpStatus;
  exchange.retryAfter = request.retryAfter;
  return exchange;
}

// `text` with every exact occurrence of `search` removed.
Text RemoveAll(std::string_view text, std::string_view search) {
  return ReplaceText(text, search, {}, 1, kNoLimit, /*caseSensitive=*/true);
}

LinkAnswer Failed(Status status, std::chrono::seconds retryAfter = std::chrono::seconds(0)) {
  return LinkAnswer{std::move(status), retryAfter};
}

// The answer for an exchange whose markers did not give a value.
LinkAnswer Failure(const Exchange& exchange, std::string_view missing) {
  switch (exchange.status.code()) {
    case StatusCode::kOk:
      break;
    case StatusCode::kUnavailable:
    case StatusCode::kDeadlineExceeded:
    case StatusCode::kCancelled:
    case StatusCode::kPermissionDenied:  // an https service not trusted
      return Failed(exchange.status);
    default:
      return Failed(UnknownError("its answer could not be read"));
  }
  const Text message = TextBetween(exchange.answer, kErrorMessageStart, "\"");
  if (exchange.httpStatus == kHttpTooManyRequests) {
    return Failed(ResourceExhaustedError(message.empty() ? "the service is busy" : message),
                  exchange.retryAfter);
  }
  if (!message.empty()) return Failed(UnknownError(message));
  return Failed(UnknownError(exchange.httpStatus >= kHttpFirstError
                                 ? "HTTP status " + std::to_string(exchange.httpStatus)
                                 : "its answer holds no " + std::string(missing)));
}

// `link` without a leading "http://" or "https://", authority and "/"; as it
// is when it does not begin so.
std::string_view WithoutSchemeAndAuthority(std::string_view link) {
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (!link.starts_with(scheme)) continue;
    const std::size_t slash = link.find('/', scheme.size());
    if (slash == std::string_view::npos || slash == scheme.size()) return link;
    return link.substr(slash + 1);
  }
  return link;
}

// True for a value a service may hand out as a code: long enough to be
// restored, and free of what separates codes or marks a link.
bool IsCode(std::string_view value) {
  if (TextLength(value) < kMinCodeLength) return false;
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || c == ':' || c == '-' || byte <= 0x20 || byte == 0x7F;
  });
}

}  // namespace

LinkAnswer CreateShortLink(const ServiceAddress& service, std::string_view longUrl,
                           const RequestControl& control) {
  const Exchange exchange =
      PostForm(service, CreateEndpoint(service),
               ConcatText({"url=", longUrl, "&alias=&access_type=web"}), control);
  Text link = RemoveAll(TextBetween(exchange.answer, kShortLinkStart, kShortLinkEnd), "\\");
  if (link.empty()) return Failure(exchange, "short link");
  // Removing one prefix can join the text around it into another (a hostile
  // "http://http://HOST/HOST/c"), so removal repeats until none is left; each
  // pass shortens the link, so this ends.
  const Text prefix = ShortLinkPrefix(service);
  while (FindText(link, prefix) != -1) link = RemoveAll(link, prefix);
  const Text code(WithoutSchemeAndAuthority(link));
  if (!IsCode(code)) return Failed(FailedPreconditionError(link));
  return LinkAnswer{code};
}

Text CreateShortLink(const ServiceAddress& service, std::string_view longUrl) {
  LinkAnswer answer = CreateShortLink(service, longUrl, RequestControl{});
  return answer.value.ok() ? std::move(answer.value).value() : Text();
}

LinkAnswer LookupShortLink(const ServiceAddress& service, std::string_view code,
                           const RequestControl& control) {
  const Exchange exchange = PostForm(
      service, QueryEndpoint(service),
      ConcatText({"tinyurl=", ShortLinkPrefix(service), code, "&access_type=web"}), control);
  Text longUrl = TextBetween(exchange.answer, kLongUrlStart, kLongUrlEnd);
  if (!longUrl.empty()) return LinkAnswer{std::move(longUrl)};
  LinkAnswer result = Failure(exchange, "long URL");
  if (IsUnknown(result.value.status()) && exchange.httpStatus == kHttpNotFound) {
    return Failed(NotFoundError(result.value.status().message()));
  }
  return result;
}

Text LookupShortLink(const ServiceAddress& service, std::string_view code) {
  LinkAnswer answer = LookupShortLink(service, code, RequestControl{});
  return answer.value.ok() ? std::move(answer.value).value() : Text();
}

}  // namespace lumerin
