/*
 * Fakes a link shortener's create API on loopback: one POST route for new links plus the shared
 * GET redirects, all over one ShortenerRecords. Create() checks, in turn, the rate limit, the key,
 * the target and then the address, and answers each failure with an {"error"} body.
 */
#include "testsupport/shorteners/kutt_server.h"

#include "linkstore/adapters/json_reader.h"

namespace lumerin::testsupport {

namespace {

void Error(httplib::Response& answer, int status, const std::string& words) {
  answer.status = status;
  answer.set_content("{\"error\":" + JsonLiteral(words) + "}", "application/json");
}

}  // namespace

// records_ is declared before server_, so it already exists when the route setup runs.
KuttServer::KuttServer(ShortenerBehaviour behaviour)
    : records_(std::move(behaviour)), server_([this](httplib::Server& routes) {
        ServeLikeAWebServer(routes);
        routes.Post("/api/v2/links",
                    [this](const httplib::Request& request, httplib::Response& answer) {
                      Create(request, answer);
                    });
        records_.ServeRedirects(routes, 302);
      }) {}

void KuttServer::Create(const httplib::Request& request, httplib::Response& answer) {
  // Checked before the key, so requests with a wrong key still count toward the limit.
  if (records_.RateLimited()) {
    answer.set_header("Retry-After", "1");
    Error(answer, 429, "Too many requests.");
    return;
  }
  const std::string key = request.get_header_value("X-API-KEY");
  if (key != records_.behaviour().apiKey) {
    Error(answer, 401, "API key " + key + " is not correct.");
    return;
  }
  // A body that is not JSON or that lacks target leaves the target empty, and an empty target is
  // refused below.
  const StatusOr<JsonValue> body = ReadJson(request.body);
  const std::string target = body.ok() ? body->StringMember("target").value_or("") : "";
  if (target.empty() || records_.RefusalOf(target)) {
    Error(answer, 400, "URL is not valid.");
    return;
  }
  // Reached only when target was read, so body holds a value here.
  std::string address = body->StringMember("customurl").value_or("");
  if (address.empty()) {
    address = records_.AddSequential(target);
  } else {
    // Runs before Add(), so the first slugsTakenByOthers custom addresses are already stored and
    // clash.
    records_.MaybeTakenByOthers(address);
    if (!records_.Add(address, target)) {
      Error(answer, 400, "Custom URL is already in use.");
      return;
    }
  }
  answer.status = 201;
  answer.set_content("{\"id\":" + JsonLiteral("link-" + address) +
                         ",\"address\":" + JsonLiteral(address) +
                         ",\"banned\":false,\"created_at\":\"2026-01-01T00:00:00.000Z\","
                         "\"link\":" +
                         JsonLiteral(BaseUrl() + "/" + address) +
                         ",\"password\":false,\"target\":" + JsonLiteral(target) +
                         ",\"description\":null,\"expire_in\":null,"
                         "\"updated_at\":\"2026-01-01T00:00:00.000Z\",\"visit_count\":0}",
                     "application/json");
}

}  // namespace lumerin::testsupport
