// Looking a link up by its shortener's redirect, and reading a pasted link.
#include "linkstore/adapters/redirect_link_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/http/httplib_server.h"

namespace lumerin {
namespace {

using testsupport::HttplibServer;

// A shortener that answers GET /<code> with the status and Location its
// table names, for any redirecting shortener Lumerin has no settings for.
struct Route {
  std::string code;
  int status;
  std::string location;
};

// Each of the four redirect statuses leads to a different record marker. "other" redirects
// off-record, "seeot" uses 303, and the last three answer without a Location.
const std::vector<Route> kRoutes = {
    {"perm1", 301, "http://txt1?0A1B2C"},
    {"found", 302, "http://idx1?FF00"},
    {"temp7", 307, "http://txs1?abc_-9"},
    {"perm8", 308, "http://ixs1?Zz09"},
    {"other", 302, "https://example.org/"},
    {"seeot", 303, "http://txt1?0A"},
    {"plain", 200, ""},
    {"limit", 429, ""},
    {"goner", 410, ""},
};

HttplibServer StartRedirectingShortener() {
  return HttplibServer([](httplib::Server& routes) {
    // The pattern matches a single path segment, which becomes request.matches[1].
    routes.Get(R"(/([^/]+))", [](const httplib::Request& request, httplib::Response& answer) {
      for (const Route& route : kRoutes) {
        if (route.code != request.matches[1]) continue;
        answer.status = route.status;
        if (!route.location.empty()) answer.set_header("Location", route.location);
        // Three seconds, so the test can check that retryAfter is read from this header.
        if (route.status == 429) answer.set_header("Retry-After", "3");
        answer.set_content("<html></html>", "text/html");
        return;
      }
      // Codes missing from the table, such as "nosuch", get 404 and so kNotFound.
      answer.status = 404;
    });
  });
}

TEST(RedirectLinkServiceTest, TheRedirectOfAShortLinkGivesTheRecord) {
  HttplibServer shortener = StartRedirectingShortener();
  // The trailing slash given here does not double in ShortLink, as the check after the loop shows.
  const RedirectLinkService service(shortener.BaseUrl() + "/");
  struct Case {
    std::string code;
    StatusCode expected;
    std::string longUrl;
  };
  const std::vector<Case> cases = {
      {"perm1", StatusCode::kOk, "http://txt1?0A1B2C"},
      {"found", StatusCode::kOk, "http://idx1?FF00"},
      {"temp7", StatusCode::kOk, "http://txs1?abc_-9"},
      {"perm8", StatusCode::kOk, "http://ixs1?Zz09"},
      {"other", StatusCode::kInvalidArgument, ""},  // leads elsewhere
      {"seeot", StatusCode::kUnknown, ""},          // not a redirect a shortener gives a link
      {"plain", StatusCode::kUnknown, ""},
      {"limit", StatusCode::kResourceExhausted, ""},
      {"goner", StatusCode::kNotFound, ""},
      {"nosuch", StatusCode::kNotFound, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.code);
    const LinkAnswer answer = service.Look(test.code, RequestControl{});
    // The status code is compared even on success, where it is kOk.
    EXPECT_EQ(answer.value.status().code(), test.expected) << answer.value.status().message();
    if (answer.value.ok()) {
      EXPECT_EQ(*answer.value, test.longUrl);
    }
    if (test.expected == StatusCode::kResourceExhausted) {
      EXPECT_EQ(answer.retryAfter, std::chrono::seconds(3));
    }
  }
  EXPECT_EQ(service.ShortLink("perm1"), shortener.BaseUrl() + "/perm1");
  EXPECT_EQ(service.CodeOfLink(shortener.BaseUrl() + "/perm1"), "perm1");
  // An extra path segment between base and code is not a code of this service.
  EXPECT_EQ(service.CodeOfLink(shortener.BaseUrl() + "/a/perm1"), std::nullopt);
  // Store refuses whatever it is given.
  EXPECT_FALSE(service.Store("http://txt1?00", RequestControl{}).value.ok());
}

TEST(RedirectLinkServiceTest, AnUnreachableShortenerIsUnavailable) {
  std::string base;
  {
    HttplibServer gone = StartRedirectingShortener();
    base = gone.BaseUrl();
  }
  const LinkAnswer answer = RedirectLinkService(base).Look("perm1", RequestControl{});
  EXPECT_TRUE(IsUnavailable(answer.value.status())) << answer.value.status().message();
}

TEST(RedirectLinkServiceTest, APastedLinkIsCutIntoBaseAndCode) {
  struct Case {
    std::string link;
    bool ok;
    std::string base;
    std::string code;
  };
  // The refused cases cover no scheme, a non-web scheme, a "-", four characters, an empty code, no
  // host, and a query after the code.
  const std::vector<Case> cases = {
      {"https://sho.rt/ab3dE", true, "https://sho.rt", "ab3dE"},
      {"http://127.0.0.1:8080/x/y/ab3dEf", true, "http://127.0.0.1:8080/x/y", "ab3dEf"},
      {"ab3dE", false, "", ""},
      {"ftp://sho.rt/ab3dE", false, "", ""},
      {"https://sho.rt/ab-dE", false, "", ""},  // "-" joins codes
      {"https://sho.rt/ab3d", false, "", ""},   // too short
      {"https://sho.rt/", false, "", ""},
      {"https:///ab3dE", false, "", ""},
      {"https://sho.rt/ab3dE?x", false, "", ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.link);
    const StatusOr<PastedLink> pasted = ReadPastedLink(test.link);
    // ASSERT ends the case on a mismatch, so the dereferences below run only on a parsed link.
    ASSERT_EQ(pasted.ok(), test.ok);
    if (!test.ok) {
      EXPECT_TRUE(IsInvalidArgument(pasted.status()));
      continue;
    }
    EXPECT_EQ(pasted->base, test.base);
    EXPECT_EQ(pasted->code, test.code);
  }
}

}  // namespace
}  // namespace lumerin
