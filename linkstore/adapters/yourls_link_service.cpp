/*
 * Adapts a YOURLS installation to LinkService by posting form bodies to yourls-api.php and reading
 * the JSON it returns. Store hands StoreUnderDrawnSlug a callback that runs StoreUnder for each
 * drawn keyword, and Look sends one expand request; both screen the exchange through EarlyFailure
 * before reading JSON members and redact the token and password from any failure.
 * AuthenticationFields is appended to every body, and ShortLink and CodeOfLink build and parse
 * links under base_.
 */
#include "linkstore/adapters/yourls_link_service.h"

#include <openssl/evp.h>

#include <array>
#include <chrono>
#include <utility>

#include "linkstore/adapters/json_reader.h"
#include "linkstore/adapters/shortener_exchange.h"
#include "linkstore/adapters/slug_drawing.h"

namespace lumerin {

namespace {

constexpr std::string_view kName = "YOURLS";
constexpr int kHttpUnauthorized = 401;
constexpr int kHttpForbidden = 403;
constexpr int kHttpNotFound = 404;
constexpr int kHttpTooManyRequests = 429;

// What to change when YOURLS refuses a record's long URL.
constexpr std::string_view kAllowRecords =
    "; Lumerin stores long URLs such as http://txt1?<hex> of up to 1812 characters, so YOURLS must "
    "accept them: switch off plugins that check or block URLs (or allow the hosts txt1, idx1, "
    "txs1, ixs1) and any URL length limit below 1812";

// Lower-case hex of the digest, two characters per byte; `size` receives the digest length from
// EVP_Digest.
std::string Md5Hex(std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_md5(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

LinkAnswer AuthenticationRefused(std::string_view words) {
  return LinkAnswer{
      UnauthenticatedError("YOURLS refused the authentication (" + Quoted(words) +
                           "): check the signature token (api-key) or username and password")};
}

// The answer for an exchange that failed before or without YOURLS' JSON.
std::optional<LinkAnswer> EarlyFailure(const ShortenerExchange& exchange,
                                       const StatusOr<JsonValue>& json) {
  // The order decides which failure is reported: a missing answer before any HTTP status, 429
  // before authentication, and authentication before a missing JSON object, since a refusal may
  // come without JSON.
  if (std::optional<LinkAnswer> failure = TransportFailure(exchange)) return failure;
  if (exchange.httpStatus == kHttpTooManyRequests) return RateLimited(exchange, kName);
  std::string message;
  if (json.ok()) message = json->StringMember("message").value_or("");
  // A JSON errorCode of "403" counts as refused even when the HTTP status says otherwise.
  const bool authentication = exchange.httpStatus == kHttpUnauthorized ||
                              exchange.httpStatus == kHttpForbidden ||
                              (json.ok() && json->Member("errorCode") != nullptr &&
                               json->Member("errorCode")->text == "403");
  if (authentication) return AuthenticationRefused(message.empty() ? "HTTP 403" : message);
  if (!json.ok() || json->kind != JsonValue::Kind::kObject) {
    return LinkAnswer{UnknownError("YOURLS answered HTTP " + std::to_string(exchange.httpStatus) +
                                   " without a JSON object")};
  }
  return std::nullopt;
}

}  // namespace

// base_ is built from settings_.baseUrl, not from the moved-from parameter; this holds only
// because settings_ is declared before base_.
YourlsLinkService::YourlsLinkService(YourlsSettings settings)
    : settings_(std::move(settings)), base_(TrimBaseUrl(settings_.baseUrl)) {}

std::string YourlsLinkService::AuthenticationFields() const {
  if (!settings_.signatureToken.empty()) {
    // Unless plainSignature is set, the token travels only inside md5 of the decimal Unix seconds
    // followed by the token, sent with those seconds, so each body carries a fresh signature.
    if (settings_.plainSignature) return "&signature=" + PercentEncoded(settings_.signatureToken);
    const std::string timestamp =
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count());
    return "&timestamp=" + timestamp + "&signature=" + Md5Hex(timestamp + settings_.signatureToken);
  }
  // Username and password are used only when no token is set; with neither, the body gets no
  // authentication fields.
  if (!settings_.username.empty()) {
    return "&username=" + PercentEncoded(settings_.username) +
           "&password=" + PercentEncoded(settings_.password);
  }
  return {};
}

std::optional<LinkAnswer> YourlsLinkService::StoreUnder(std::string_view longUrl,
                                                        const Text& keyword,
                                                        const RequestControl& control) const {
  ShortenerRequest request;
  request.caFile = settings_.caFile;
  request.url = base_ + "/yourls-api.php";
  request.post = true;
  request.body = "action=shorturl&format=json&url=" + PercentEncoded(longUrl) +
                 "&keyword=" + keyword + AuthenticationFields();
  const ShortenerExchange exchange = Exchange(request, control);
  const StatusOr<JsonValue> json = ReadJson(exchange.body);
  // Transport failures, 429, refused authentication and non-object JSON end here, before any
  // member is read.
  if (std::optional<LinkAnswer> failure = EarlyFailure(exchange, json)) return failure;

  const std::string status = json->StringMember("status").value_or("");
  const std::string code = json->StringMember("code").value_or("");
  const std::string message = json->StringMember("message").value_or("");
  const JsonValue* url = json->Member("url");
  // The keyword YOURLS handed out sits in the nested url object; it is empty when that object or
  // its keyword is missing.
  const std::string handedOut = url ? url->StringMember("keyword").value_or("") : "";
  if (status == "success") {
    // Success counts only for the exact keyword asked for; any other keyword fails with
    // kFailedPrecondition.
    if (handedOut == keyword) return LinkAnswer{handedOut};
    return LinkAnswer{FailedPreconditionError(
        "YOURLS stored the link under \"" + Quoted(handedOut) + "\" instead of the keyword \"" +
        keyword +
        "\" Lumerin asked for; its keyword rules change keywords (set mixed-case keywords only "
        "with YOURLS_URL_CONVERT 62)")};
  }
  // This nullopt is the only way StoreUnderDrawnSlug draws another keyword; every other branch
  // ends the store.
  if (code == "error:keyword") return std::nullopt;  // taken: draw again
  // error:url is checked before status, so the existing keyword, such as "ab7kq", is reused
  // whenever IsStorableCode accepts it.
  if (code == "error:url") {
    // The installation keeps one keyword per long URL and holds this record.
    if (IsStorableCode(handedOut)) return LinkAnswer{handedOut};
    return LinkAnswer{FailedPreconditionError(
        "YOURLS holds this record already under the keyword \"" + Quoted(handedOut) +
        "\", which is too short or holds \"-\"; delete that link, or set YOURLS_UNIQUE_URLS to "
        "false")};
  }
  if (status == "fail") {
    return LinkAnswer{InvalidArgumentError("YOURLS refused the long URL (" + Quoted(code) + ": " +
                                           Quoted(message) + ")" + std::string(kAllowRecords))};
  }
  return LinkAnswer{UnknownError("YOURLS answered without a status: " + Quoted(message))};
}

LinkAnswer YourlsLinkService::Store(std::string_view longUrl, const RequestControl& control) const {
  const std::string_view alphabet =
      settings_.mixedCaseKeywords ? kMixedCaseSlugAlphabet : kReadableSlugAlphabet;
  // The callback captures longUrl by reference, which stays valid because StoreUnderDrawnSlug
  // returns before Store does.
  LinkAnswer answer = StoreUnderDrawnSlug(alphabet, kName, control,
                                          [&](const Text& keyword, const RequestControl& left) {
                                            return StoreUnder(longUrl, keyword, left);
                                          });
  // Redaction also covers YOURLS words quoted into a message, which may echo the token or password
  // it was sent.
  return RedactedAnswer(std::move(answer), {settings_.signatureToken, settings_.password});
}

LinkAnswer YourlsLinkService::Look(std::string_view code, const RequestControl& control) const {
  ShortenerRequest request;
  request.caFile = settings_.caFile;
  request.url = base_ + "/yourls-api.php";
  request.post = true;
  request.body =
      "action=expand&format=json&shorturl=" + PercentEncoded(code) + AuthenticationFields();
  const ShortenerExchange exchange = Exchange(request, control);
  const StatusOr<JsonValue> json = ReadJson(exchange.body);
  // Every exit is gathered into one answer so a single RedactedAnswer covers them all.
  LinkAnswer answer = [&] {
    if (std::optional<LinkAnswer> failure = EarlyFailure(exchange, json)) return *failure;
    if (std::optional<std::string> longUrl = json->StringMember("longurl");
        longUrl.has_value() && !longUrl->empty()) {
      return LinkAnswer{std::move(*longUrl)};
    }
    const std::string message = json->StringMember("message").value_or("no long URL");
    const JsonValue* errorCode = json->Member("errorCode");
    // Not found is either HTTP 404 or a JSON errorCode "404"; any other missing long URL is
    // kUnknown.
    if (exchange.httpStatus == kHttpNotFound || (errorCode && errorCode->text == "404")) {
      return LinkAnswer{NotFoundError("YOURLS: " + Quoted(message))};
    }
    return LinkAnswer{UnknownError("YOURLS: " + Quoted(message))};
  }();
  return RedactedAnswer(std::move(answer), {settings_.signatureToken, settings_.password});
}

// CodeOfLink reverses this for each code IsStorableCode accepts.
Text YourlsLinkService::ShortLink(std::string_view code) const { return base_ + "/" + Text(code); }

std::optional<Text> YourlsLinkService::CodeOfLink(std::string_view link) const {
  return CodeAfterBase(base_, link);
}

}  // namespace lumerin
