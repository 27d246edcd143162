/*
 * Fakes a shortener's single PHP-style API endpoint on loopback. GET and POST both go to Serve(),
 * which applies the rate limit, then Authenticated(), then dispatches on the action parameter to
 * Shorten() or Expand(). Short links redirect with 301 through the shared records. Keywords are
 * normalised to lower-case letters and digits both when stored and when looked up, and a URL
 * already stored is refused rather than shortened again.
 */
#include "testsupport/shorteners/yourls_server.h"

#include <openssl/evp.h>

#include <array>
#include <chrono>
#include <cstdlib>

namespace lumerin::testsupport {

namespace {

// 43200 seconds is 12 hours; a timestamp further than that from now, either way, is refused.
constexpr long kSignatureLifeSeconds = 43200;

std::string Md5Hex(const std::string& text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  // size comes back as the digest length, 16 bytes for MD5, so the hex text has 32 characters.
  EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_md5(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

// A keyword as an installation with the default character set keeps it:
// lower case, letters and digits only.
std::string NormalisedKeyword(const std::string& keyword) {
  // For example, "My-Key_2" is kept as "mykey2"; any byte outside ASCII letters and digits is
  // dropped.
  std::string kept;
  for (char c : keyword) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) kept += c;
  }
  return kept;
}

void Json(httplib::Response& answer, int status, const std::string& json) {
  answer.status = status;
  answer.set_content(json, "application/json");
}

}  // namespace

YourlsServer::YourlsServer(ShortenerBehaviour behaviour)
    : records_(std::move(behaviour)), server_([this](httplib::Server& routes) {
        const auto serve = [this](const httplib::Request& request, httplib::Response& answer) {
          Serve(request, answer);
        };
        ServeLikeAWebServer(routes);
        // Both methods share one handler; cpp-httplib puts query fields and form-encoded body
        // fields alike into the request's params.
        routes.Get("/yourls-api.php", serve);
        routes.Post("/yourls-api.php", serve);
        records_.ServeRedirects(routes, 301);
      }) {}

// Three ways in, tried in order. First, a timestamp makes the signature the hex MD5 of the
// timestamp text followed by the token, e.g. of "123tok" for timestamp "123" and token "tok".
// Otherwise a non-empty signature must equal the token, and otherwise username and password must
// match. Once a timestamp is present, the plain token is no longer accepted.
bool YourlsServer::Authenticated(const httplib::Request& request) const {
  const ShortenerBehaviour& behaviour = records_.behaviour();
  const std::string signature = request.get_param_value("signature");
  if (request.has_param("timestamp")) {
    const std::string timestamp = request.get_param_value("timestamp");
    const long now = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count());
    // A timestamp that is not a number reads as 0, far outside the window.
    const long then = std::strtol(timestamp.c_str(), nullptr, 10);
    return std::labs(now - then) <= kSignatureLifeSeconds &&
           signature == Md5Hex(timestamp + behaviour.apiKey);
  }
  if (!signature.empty()) return signature == behaviour.apiKey;
  return request.get_param_value("username") == behaviour.username &&
         request.get_param_value("password") == behaviour.password;
}

void YourlsServer::Serve(const httplib::Request& request, httplib::Response& answer) {
  // Counted before authentication, so failed logins also advance the limit.
  if (records_.RateLimited()) {
    answer.set_header("Retry-After", "1");
    Json(answer, 429, R"({"errorCode":429,"message":"Too many requests, slow down"})");
    return;
  }
  if (!Authenticated(request)) {
    // The echoed text is the signature and the password run together, usually with one of them
    // empty.
    const std::string given =
        request.get_param_value("signature") + request.get_param_value("password");
    Json(answer, 403,
         "{\"errorCode\":403,\"message\":" +
             JsonLiteral("Invalid username or password (" + given + ")") + ",\"callback\":\"\"}");
    return;
  }
  const std::string action = request.get_param_value("action");
  if (action == "shorturl") return Shorten(request, answer);
  if (action == "expand") return Expand(request, answer);
  Json(answer, 400, R"({"errorCode":400,"message":"Unknown or missing \"action\" parameter"})");
}

void YourlsServer::Shorten(const httplib::Request& request, httplib::Response& answer) {
  const std::string url = request.get_param_value("url");
  const std::string base = BaseUrl();
  if (url.empty() || records_.RefusalOf(url)) {
    Json(
        answer, 400,
        R"({"status":"fail","code":"error:nourl","message":"Missing or malformed URL","errorCode":400,"statusCode":400})");
    return;
  }
  // Checked before the keyword, so a stored URL is answered with its existing keyword even when a
  // new keyword was asked for.
  if (const std::optional<std::string> existing = records_.SlugOf(url)) {
    Json(answer, 400,
         "{\"status\":\"fail\",\"code\":\"error:url\",\"url\":{\"keyword\":" +
             JsonLiteral(*existing) + ",\"url\":" + JsonLiteral(url) +
             ",\"title\":\"\"},\"message\":" + JsonLiteral(url + " already exists in database") +
             ",\"shorturl\":" + JsonLiteral(base + "/" + *existing) + ",\"statusCode\":400}");
    return;
  }
  // A keyword made only of punctuation normalises to empty and gets a sequential code.
  std::string keyword = NormalisedKeyword(request.get_param_value("keyword"));
  if (keyword.empty()) {
    keyword = records_.AddSequential(url);
  } else {
    // Before Add(), so the first slugsTakenByOthers keywords clash with error:keyword.
    records_.MaybeTakenByOthers(keyword);
    if (!records_.Add(keyword, url)) {
      Json(answer, 400,
           "{\"status\":\"fail\",\"code\":\"error:keyword\",\"message\":" +
               JsonLiteral("Short URL " + keyword + " already exists in database or is reserved") +
               ",\"statusCode\":400}");
      return;
    }
  }
  Json(answer, 200,
       "{\"url\":{\"keyword\":" + JsonLiteral(keyword) + ",\"url\":" + JsonLiteral(url) +
           ",\"title\":\"\",\"date\":\"2026-01-01 00:00:00\",\"ip\":\"127.0.0.1\"},"
           "\"status\":\"success\",\"message\":" +
           JsonLiteral(url + " added to database") + ",\"title\":\"\",\"shorturl\":" +
           JsonLiteral(base + "/" + keyword) + ",\"statusCode\":200}");
}

void YourlsServer::Expand(const httplib::Request& request, httplib::Response& answer) {
  std::string shortUrl = request.get_param_value("shorturl");
  const std::string prefix = BaseUrl() + "/";
  // Accepts a full short URL or a bare keyword. The prefix is stripped only when it is exactly
  // this server's, and normalising then lets "ABC" find "abc".
  if (shortUrl.starts_with(prefix)) shortUrl.erase(0, prefix.size());
  const std::string keyword = NormalisedKeyword(shortUrl);
  const std::optional<std::string> longUrl = records_.Find(keyword);
  if (!longUrl) {
    Json(answer, 404,
         "{\"message\":\"Error: short URL not found\",\"errorCode\":404,\"keyword\":" +
             JsonLiteral(keyword) + "}");
    return;
  }
  Json(answer, 200,
       "{\"keyword\":" + JsonLiteral(keyword) + ",\"shorturl\":" + JsonLiteral(prefix + keyword) +
           ",\"longurl\":" + JsonLiteral(*longUrl) +
           ",\"title\":\"\",\"message\":\"success\",\"statusCode\":200}");
}

}  // namespace lumerin::testsupport
