/*
 * Fakes a shortener's REST API on loopback: create and look-up routes guarded by Admit(), plus the
 * shared GET redirects, all over one ShortenerRecords. Create() validates the long URL, lowers the
 * slug in loose mode and may hand back an existing link for findIfExists; otherwise it stores the
 * link under the slug or a sequential code. Get() reads one code back, and successes are described
 * by ShortUrlJson().
 */
#include "testsupport/shorteners/shlink_server.h"

#include "linkstore/adapters/json_reader.h"

namespace lumerin::testsupport {

namespace {

// `extra` is pasted before the closing brace, so it must start with a comma, as in
// ,"shortCode":"x".
void Problem(httplib::Response& answer, int status, const std::string& type,
             const std::string& title, const std::string& detail,
             const std::string& extra = std::string()) {
  answer.status = status;
  answer.set_content("{\"type\":" + JsonLiteral("https://shlink.io/api/error/" + type) +
                         ",\"title\":" + JsonLiteral(title) + ",\"detail\":" + JsonLiteral(detail) +
                         ",\"status\":" + std::to_string(status) + extra + "}",
                     "application/problem+json");
}

// Folds ASCII A-Z only ('A' + 32 is 'a'); every other byte passes unchanged.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return text;
}

}  // namespace

ShlinkServer::ShlinkServer(ShortenerBehaviour behaviour, bool looseSlugs)
    : looseSlugs_(looseSlugs),
      records_(std::move(behaviour)),
      server_([this](httplib::Server& routes) {
        ServeLikeAWebServer(routes);
        routes.Post("/rest/v3/short-urls",
                    [this](const httplib::Request& request, httplib::Response& answer) {
                      if (Admit(request, answer)) Create(request, answer);
                    });
        // The capture is one path segment, so "/rest/v3/short-urls/abc" gives "abc". The redirect
        // route's pattern allows no inner slash and cannot take this path.
        routes.Get(R"(/rest/v3/short-urls/([^/]+))",
                   [this](const httplib::Request& request, httplib::Response& answer) {
                     if (Admit(request, answer)) Get(request, answer);
                   });
        records_.ServeRedirects(routes, 302);
      }) {}

bool ShlinkServer::Admit(const httplib::Request& request, httplib::Response& answer) {
  // Runs before the key check on both API routes, so refused and unauthorised requests alike
  // advance the request count.
  if (records_.RateLimited()) {
    answer.set_header("Retry-After", "1");
    Problem(answer, 429, "rate-limit", "Too many requests", "Slow down");
    return false;
  }
  const std::string key = request.get_header_value("X-Api-Key");
  if (key != records_.behaviour().apiKey) {
    Problem(answer, 401, "invalid-api-key", "Invalid API key",
            "Provided API key " + key + " does not exist or is invalid.");
    return false;
  }
  return true;
}

std::string ShlinkServer::ShortUrlJson(const std::string& code, const std::string& longUrl) const {
  return "{\"shortCode\":" + JsonLiteral(code) +
         ",\"shortUrl\":" + JsonLiteral(BaseUrl() + "/" + code) +
         ",\"longUrl\":" + JsonLiteral(longUrl) +
         ",\"deviceLongUrls\":{\"android\":null,\"ios\":null,\"desktop\":null},"
         "\"dateCreated\":\"2026-01-01T00:00:00+00:00\",\"tags\":[],"
         "\"meta\":{\"validSince\":null,\"validUntil\":null,\"maxVisits\":null},"
         "\"domain\":null,\"title\":null,\"crawlable\":false,\"forwardQuery\":true,"
         "\"visitsSummary\":{\"total\":0,\"nonBots\":0,\"bots\":0}}";
}

void ShlinkServer::Create(const httplib::Request& request, httplib::Response& answer) {
  const StatusOr<JsonValue> body = ReadJson(request.body);
  const std::string longUrl = body.ok() ? body->StringMember("longUrl").value_or("") : "";
  if (longUrl.empty() || !(longUrl.starts_with("http://") || longUrl.starts_with("https://"))) {
    Problem(answer, 400, "invalid-data", "Invalid data", "Provided data is not valid",
            ",\"invalidElements\":[\"longUrl\"]");
    return;
  }
  if (const std::optional<std::string> refusal = records_.RefusalOf(longUrl)) {
    Problem(answer, 400, "invalid-url", "Invalid URL",
            "Provided URL " + longUrl + " is invalid. Try with a different one.",
            ",\"url\":" + JsonLiteral(longUrl));
    return;
  }
  std::optional<std::string> slug = body->StringMember("customSlug");
  // Lowered before the findIfExists comparison and before Add(), so in loose mode "Abc" and "abc"
  // name the same link.
  if (slug && looseSlugs_) slug = Lower(*slug);
  const JsonValue* find = body->Member("findIfExists");
  // Reuse needs the member to be present and true. An existing link is returned only when no slug
  // was asked for or the slug equals the stored one. For example, with the URL kept under "3", no
  // slug returns "3", while slug "x" makes a new link.
  if (find && find->boolean) {
    const std::optional<std::string> existing = records_.SlugOf(longUrl);
    if (existing && (!slug || *slug == *existing)) {
      answer.set_content(ShortUrlJson(*existing, longUrl), "application/json");
      return;
    }
  }
  std::string code;
  if (!slug) {
    code = records_.AddSequential(longUrl);
  } else {
    // Before Add(), so the first slugsTakenByOthers custom slugs clash and get non-unique-slug.
    records_.MaybeTakenByOthers(*slug);
    if (!records_.Add(*slug, longUrl)) {
      Problem(answer, 400, "non-unique-slug", "Invalid custom slug",
              "Provided slug \"" + *slug + "\" is already in use.",
              ",\"customSlug\":" + JsonLiteral(*slug));
      return;
    }
    code = *slug;
  }
  answer.set_content(ShortUrlJson(code, longUrl), "application/json");
}

void ShlinkServer::Get(const httplib::Request& request, httplib::Response& answer) {
  // In loose mode the asked code is lowered to meet the lowered stored slugs, and the lowered form
  // is what gets echoed.
  const std::string code =
      looseSlugs_ ? Lower(request.matches[1]) : std::string(request.matches[1]);
  // Find() also sees slugs stored by MaybeTakenByOthers(), which answer with their placeholder
  // URL.
  const std::optional<std::string> longUrl = records_.Find(code);
  if (!longUrl) {
    Problem(answer, 404, "short-url-not-found", "Short URL not found",
            "No URL found with short code \"" + code + "\"", ",\"shortCode\":" + JsonLiteral(code));
    return;
  }
  answer.set_content(ShortUrlJson(code, *longUrl), "application/json");
}

}  // namespace lumerin::testsupport
