/*
 * Sends one shortener request through WebRequest and collects its body, status, HTTP status,
 * Retry-After and a usable Location; around that exchange it turns transport failures and HTTP 429
 * into answers, checks codes and reads them out of short links, encodes form and JSON values,
 * hides secrets in failure messages, and retries a store under freshly drawn slugs. The functions
 * share no state; StoreUnderDrawnSlug is the only one that calls back into adapter code.
 */
#include "linkstore/adapters/shortener_exchange.h"

#include <algorithm>
#include <utility>

#include "linkstore/adapters/slug_drawing.h"
#include "linkstore/record_format.h"
#include "text/text_convert.h"
#include "web/web_request.h"

namespace lumerin {

namespace {

constexpr int kPostMethod = 1;
constexpr int kGetMethod = 0;

// Only A to Z are folded, by adding 32, so every other byte must match exactly; a text shorter
// than the prefix is false before any byte is compared.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    const auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    };
    return lower(a) == lower(b);
  });
}

}  // namespace

ShortenerExchange Exchange(const ShortenerRequest& request, const RequestControl& control) {
  WebRequestParameters web;
  web.url = request.url;
  web.method = request.post ? kPostMethod : kGetMethod;
  web.extraHeaders = request.headers;
  // The body is copied only for POST, so a GET never carries one even when request.body is set.
  if (request.post) web.postBytes.assign(request.body.begin(), request.body.end());
  web.noRedirect = request.noRedirect;
  web.caFile = request.caFile;
  web.deadline = control.deadline;
  web.stop = control.stop;
  ShortenerExchange exchange;
  exchange.body = BytesToText(WebRequest(web));
  exchange.status = std::move(web.status);
  exchange.httpStatus = web.httpStatus;
  exchange.retryAfter = web.retryAfter;
  // WebRequest falls back to the raw header block when no Location line came.
  const bool named = web.location.find('\n') == Text::npos && web.location.find(' ') == Text::npos;
  if (named) exchange.location = std::move(web.location);
  return exchange;
}

std::optional<LinkAnswer> TransportFailure(const ShortenerExchange& exchange) {
  // Only kUnavailable is rewritten with its cause; deadline, cancel and certificate statuses pass
  // through unchanged, and any other failure becomes kUnknown without its original message.
  switch (exchange.status.code()) {
    case StatusCode::kOk:
      return std::nullopt;
    case StatusCode::kUnavailable:
      return LinkAnswer{
          UnavailableError("the shortener could not be reached: " + exchange.status.message())};
    case StatusCode::kDeadlineExceeded:
    case StatusCode::kCancelled:
    case StatusCode::kPermissionDenied:  // an https certificate not trusted
      return LinkAnswer{exchange.status};
    default:
      return LinkAnswer{UnknownError("the shortener's answer could not be read")};
  }
}

LinkAnswer RateLimited(const ShortenerExchange& exchange, std::string_view shortener) {
  return LinkAnswer{ResourceExhaustedError(std::string(shortener) +
                                           " limits the rate of requests (HTTP 429); Lumerin "
                                           "waits and asks again"),
                    exchange.retryAfter};
}

bool IsStorableCode(std::string_view value) {
  if (value.size() < static_cast<std::size_t>(kMinCodeLength)) return false;
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // A byte at or below 0x20 covers the blank and every control byte; a value shorter than
    // kMinCodeLength is false whatever it holds.
    return c == '/' || c == ':' || c == '-' || c == '?' || c == '#' || byte <= 0x20 || byte == 0x7F;
  });
}

Text TrimBaseUrl(std::string_view baseUrl) {
  while (baseUrl.ends_with('/')) baseUrl.remove_suffix(1);
  return Text(baseUrl);
}

std::optional<Text> CodeAfterBase(std::string_view base, std::string_view link) {
  const std::size_t schemeEnd = base.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = base.substr(0, schemeEnd);
  const std::string_view rest = base.substr(schemeEnd);
  if (!StartsWithNoCase(link, scheme)) return std::nullopt;
  link.remove_prefix(scheme.size());
  if (!link.starts_with(rest) || link.substr(rest.size(), 1) != "/") return std::nullopt;
  const std::string_view code = link.substr(rest.size() + 1);
  if (!IsStorableCode(code)) return std::nullopt;
  return Text(code);
}

std::string Redacted(std::string message, std::initializer_list<std::string_view> secrets) {
  static constexpr std::string_view kHidden = "[hidden]";
  for (const std::string_view secret : secrets) {
    // An empty secret would match at every position.
    if (secret.empty()) continue;
    for (std::size_t at = message.find(secret); at != std::string::npos;
         at = message.find(secret, at + kHidden.size())) {
      message.replace(at, secret.size(), kHidden);
    }
  }
  return message;
}

LinkAnswer RedactedAnswer(LinkAnswer answer, std::initializer_list<std::string_view> secrets) {
  if (answer.value.ok()) return answer;
  const Status status = answer.value.status();
  answer.value = Status(status.code(), Redacted(status.message(), secrets));
  return answer;
}

std::string PercentEncoded(std::string_view value) {
  // Example: "a b/" becomes "a%20b%2F"; each byte of a multi-byte character gets its own
  // upper-case %XX.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

std::string JsonString(std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

LinkAnswer StoreUnderDrawnSlug(
    std::string_view alphabet, std::string_view shortener, const RequestControl& control,
    const std::function<std::optional<LinkAnswer>(const Text& slug, const RequestControl& left)>&
        attempt) {
  const auto start = std::chrono::steady_clock::now();
  // Elapsed time is counted from before the first draw, so each attempt is handed what remains of
  // the whole budget: with 10 s allowed and a first attempt that took 4 s, the second gets 6 s.
  for (int draw = 0; draw < kMaxSlugDraws; ++draw) {
    RequestControl left = control;
    left.deadline -= std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    if (left.deadline <= std::chrono::milliseconds(0)) {
      return LinkAnswer{
          DeadlineExceededError(std::string(shortener) + " took too long to accept a keyword")};
    }
    StatusOr<Text> slug = DrawSlug(alphabet);
    // A generator failure ends the store at once instead of counting as a clash.
    if (!slug.ok()) return LinkAnswer{slug.status()};
    std::optional<LinkAnswer> answer = attempt(*slug, left);
    // nullopt from attempt means the slug was taken; any answer, success or failure, ends the
    // loop.
    if (answer.has_value()) return std::move(*answer);
  }
  return LinkAnswer{AlreadyExistsError(std::string(shortener) + " had every one of " +
                                       std::to_string(kMaxSlugDraws) +
                                       " freshly drawn keywords taken already")};
}

std::string Quoted(std::string_view words) {
  std::string out;
  for (const char c : words.substr(0, kMaxQuotedWords)) {
    const auto byte = static_cast<unsigned char>(c);
    // The cut comes before the replacement, so the result is at most kMaxQuotedWords bytes; DEL
    // and every byte below 0x20 become spaces.
    out += (byte < 0x20 || byte == 0x7F) ? ' ' : c;
  }
  return out;
}

}  // namespace lumerin
