#include "linkstore/short_link_client.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "linkstore/record_format.h"
#include "linkstore/transfer_outcome.h"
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
  Text answer;      // the body as text, up to its first zero byte
  Text rawHeaders;  // the raw header block, or blanks when there is none
  ExchangeFailure failure = ExchangeFailure::kNone;
};

Exchange PostForm(const ServiceAddress& service, Text url, Text body,
                  const RequestControl& control) {
  WebRequestParameters request;
  request.url = std::move(url);
  request.unixSocket = service.unixSocket;
  request.method = kPostMethod;
  request.postText = std::move(body);
  request.deadline = control.deadline;
  request.stop = control.stop;
  Exchange exchange;
  exchange.answer = BytesToText(WebRequest(request));
  exchange.rawHeaders = std::move(request.rawHeaders);
  exchange.failure = request.failure;
  return exchange;
}

// `text` with every exact occurrence of `search` removed.
Text RemoveAll(std::string_view text, std::string_view search) {
  return ReplaceText(text, search, {}, 1, kNoLimit, /*caseSensitive=*/true);
}

// The status code of a raw header block ("HTTP/1.1 429 ..."), or 0.
int HttpStatus(std::string_view rawHeaders) {
  if (!rawHeaders.starts_with("HTTP/")) return 0;
  const std::size_t space = rawHeaders.find(' ');
  if (space == std::string_view::npos) return 0;
  int status = 0;
  const char* first = rawHeaders.data() + space + 1;
  const char* last = rawHeaders.data() + std::min(rawHeaders.size(), space + 4);
  const auto [end, error] = std::from_chars(first, last, status);
  return error == std::errc() && end == last ? status : 0;
}

// The whole seconds of a "Retry-After" line of the block; 0 when it has
// none or gives a date instead.
std::chrono::seconds RetryAfter(std::string_view rawHeaders) {
  const int line = FindText(rawHeaders, "\r\nRetry-After:", 0, /*ignoreCase=*/true);
  if (line == -1) return std::chrono::seconds(0);
  std::string_view value = rawHeaders.substr(static_cast<std::size_t>(line) + 13);
  value = value.substr(0, value.find("\r\n"));
  value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
  int seconds = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  return error == std::errc() && seconds > 0 ? std::chrono::seconds(seconds)
                                             : std::chrono::seconds(0);
}

// The answer for an exchange whose markers did not give a value.
ServiceAnswer Failure(const Exchange& exchange, std::string_view missing) {
  ServiceAnswer result;
  switch (exchange.failure) {
    case ExchangeFailure::kUnreachable:
      result.failure = TransferFailure::kServiceUnreachable;
      return result;
    case ExchangeFailure::kTimedOut:
      result.failure = TransferFailure::kTimedOut;
      return result;
    case ExchangeFailure::kCancelled:
      result.failure = TransferFailure::kCancelled;
      return result;
    case ExchangeFailure::kBadAnswer:
      result.failure = TransferFailure::kServiceError;
      result.detail = "its answer could not be read";
      return result;
    case ExchangeFailure::kNone:
      break;
  }
  const int status = HttpStatus(exchange.rawHeaders);
  const Text message = TextBetween(exchange.answer, kErrorMessageStart, "\"");
  result.detail = message;
  if (status == kHttpTooManyRequests) {
    result.failure = TransferFailure::kServiceBusy;
    result.retryAfter = RetryAfter(exchange.rawHeaders);
  } else {
    result.failure = TransferFailure::kServiceError;
    if (result.detail.empty()) {
      result.detail = status >= kHttpFirstError ? "HTTP status " + std::to_string(status)
                                                : "its answer holds no " + std::string(missing);
    }
  }
  return result;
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

ServiceAnswer CreateShortLink(const ServiceAddress& service, std::string_view longUrl,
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
  if (!IsCode(code)) {
    ServiceAnswer result;
    result.failure = TransferFailure::kNotACode;
    result.detail = link;
    return result;
  }
  return ValueAnswer(code);
}

Text CreateShortLink(const ServiceAddress& service, std::string_view longUrl) {
  return CreateShortLink(service, longUrl, RequestControl{}).value;
}

ServiceAnswer LookupShortLink(const ServiceAddress& service, std::string_view code,
                              const RequestControl& control) {
  const Exchange exchange = PostForm(
      service, QueryEndpoint(service),
      ConcatText({"tinyurl=", ShortLinkPrefix(service), code, "&access_type=web"}), control);
  Text longUrl = TextBetween(exchange.answer, kLongUrlStart, kLongUrlEnd);
  if (!longUrl.empty()) return ValueAnswer(std::move(longUrl));
  ServiceAnswer result = Failure(exchange, "long URL");
  if (result.failure == TransferFailure::kServiceError &&
      HttpStatus(exchange.rawHeaders) == kHttpNotFound) {
    result.failure = TransferFailure::kNoRecord;
  }
  return result;
}

Text LookupShortLink(const ServiceAddress& service, std::string_view code) {
  return LookupShortLink(service, code, RequestControl{}).value;
}

}  // namespace lumerin
