// The web pages as the real lumerin-linkd serves them: paths, methods,
// content types, and the security and caching headers of every answer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "service/http/pages/page_assets.h"
#include "testsupport/linkd/linkd_fixture.h"
#include "testsupport/linkd/linkd_raw_client.h"

namespace lumerin {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::LinkdFixture;

// Opens a fresh connection for each request and sends only the request line and a Host header.
Reply Send(const std::string& host, const std::string& method, const std::string& path) {
  RawConnection connection(host);
  EXPECT_TRUE(connection.Send(method + " " + path + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n"));
  return connection.ReadReply();
}

// The value of header `name` in `head`, or "" when it is missing.
std::string HeaderOf(const Reply& reply, const std::string& name) {
  // The leading \r\n keeps the status line from matching. The trailing \r\n means the last header
  // line must still end with its CRLF. `name` goes into the pattern as it is, which the letters
  // and hyphens of these header names allow.
  const std::regex line("\r\n" + name + ": ([^\r]*)\r\n", std::regex::icase);
  std::smatch match;
  return std::regex_search(reply.head, match, line) ? match[1].str() : std::string();
}

// `name` only labels failures.
void ExpectSafeHeaders(const Reply& reply, const std::string& name) {
  const std::string policy = HeaderOf(reply, "Content-Security-Policy");
  for (const char* directive : {"default-src 'none'", "script-src 'self'", "style-src 'self'",
                                "connect-src 'self'", "frame-ancestors 'none'"}) {
    EXPECT_THAT(policy, HasSubstr(directive)) << name;
  }
  // Rules out every 'unsafe-…' source keyword, such as 'unsafe-inline'.
  EXPECT_THAT(policy, Not(HasSubstr("unsafe"))) << name;
  EXPECT_EQ(HeaderOf(reply, "Referrer-Policy"), "no-referrer") << name;
  EXPECT_EQ(HeaderOf(reply, "X-Content-Type-Options"), "nosniff") << name;
}

// Sends `request` on a new connection and reads until the service closes it
// (10 s at most).
std::string Exchange(const std::string& host, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(PortOf(host));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string received;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    pollfd readable{fd, POLLIN, 0};
    // Stops when the service closes the stream (recv returns 0), when a read fails, or when a poll
    // waits 10 s with nothing to read.
    while (poll(&readable, 1, 10000) > 0) {
      const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      received.append(buffer, static_cast<std::size_t>(got));
    }
  }
  close(fd);
  return received;
}

class PagesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(linkd_.Start()) << linkd_.ServiceLog(); }
  LinkdFixture linkd_;
};

TEST_F(PagesTest, PagesAndAssetsWithTheirTypesAndCaching) {
  // The greedy leading pattern picks the last src="/assets/…" in the home page, and the replace
  // leaves only that path.
  const std::string script =
      std::regex_replace(Send(linkd_.host(), "GET", "/").body,
                         std::regex(R"re([\s\S]*src="(/assets/[^"]+)"[\s\S]*)re"), "$1");
  struct Case {
    std::string path;
    std::string contentType;
    std::string cacheControl;
    std::string bodyStart;
  };
  // The two code paths are the shortest and longest forms a code may take, 5 and 32 characters. An
  // empty bodyStart accepts any script body.
  const Case cases[] = {
      {"/", "text/html; charset=utf-8", "no-store", "<!doctype html>"},
      {"/Ab3dE", "text/html; charset=utf-8", "no-store", "<!doctype html>"},
      {"/a_long_alias_of_32_characters_xy", "text/html; charset=utf-8", "no-store",
       "<!doctype html>"},
      {script, "text/javascript; charset=utf-8", "public, max-age=31536000, immutable", ""},
  };
  for (const Case& c : cases) {
    const Reply reply = Send(linkd_.host(), "GET", c.path);
    ASSERT_EQ(reply.status, 200) << c.path;
    EXPECT_EQ(HeaderOf(reply, "Content-Type"), c.contentType) << c.path;
    EXPECT_EQ(HeaderOf(reply, "Cache-Control"), c.cacheControl) << c.path;
    EXPECT_TRUE(reply.body.starts_with(c.bodyStart)) << c.path;
    ExpectSafeHeaders(reply, c.path);
  }
  // The page's script comes in one request: every module it uses is in it,
  // so it imports nothing.
  const std::string scriptBody = Send(linkd_.host(), "GET", script).body;
  EXPECT_NE(scriptBody.find("restore-form"), std::string::npos);
  // Neither a static import nor a dynamic import( may appear.
  EXPECT_FALSE(std::regex_search(scriptBody, std::regex(R"(import\s*[{("']|from\s*["'])")));
}

TEST_F(PagesTest, HeadIsAnsweredWithTheHeadersOfGetAndNoBody) {
  for (const std::string path : {"/", "/Ab3dE"}) {
    const Reply get = Send(linkd_.host(), "GET", path);
    // HEAD, then a request that closes the connection: everything up to the
    // end is the two answers, so nothing may stand between the HEAD
    // answer's headers and the second status line.
    const std::string answers = Exchange(linkd_.host(), "HEAD " + path +
                                                            " HTTP/1.1\r\nHost: x\r\n\r\n"
                                                            "GET /healthz HTTP/1.1\r\nHost: x\r\n"
                                                            "Connection: close\r\n\r\n");
    ASSERT_TRUE(answers.starts_with("HTTP/1.1 200 ")) << path;
    const std::size_t headEnd = answers.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    // The second status line must begin right after the blank line that ends the HEAD answer's
    // headers, which means no body bytes were sent in between.
    EXPECT_EQ(answers.find("HTTP/1.1 200 ", 1), headEnd + 4) << path;
    // Keeps the CRLF of the last header line, which HeaderOf needs in order to match it.
    const Reply head{200, "", answers.substr(0, headEnd + 2)};
    // HEAD announces the length of the body that GET sends.
    EXPECT_EQ(HeaderOf(head, "Content-Length"), std::to_string(get.body.size())) << path;
    EXPECT_EQ(HeaderOf(head, "Content-Security-Policy"), HeaderOf(get, "Content-Security-Policy"));
    EXPECT_EQ(HeaderOf(head, "Cache-Control"), "no-store") << path;
  }
}

TEST_F(PagesTest, OtherMethodsAndPathsAreRefused) {
  struct Case {
    std::string method;
    std::string path;
    int status;
  };
  // Paths that fail a code's form: 4 characters, 33 characters, a trailing slash, a hyphen. An
  // assets path whose name matches no embedded file is also 404. /create.php is not a page path,
  // so its 405 is not checked for page headers.
  const Case cases[] = {
      {"POST", "/", 405},
      {"PUT", "/Ab3dE", 405},
      {"DELETE", "/Ab3dE", 405},
      {"GET", "/abcd", 404},                               // too short for a code
      {"GET", "/a_code_of_33_characters_is_too_lo", 404},  // too long
      {"GET", "/Ab3dE/", 404},
      {"GET", "/Ab-3dE", 404},
      {"GET", "/assets/page.000000000000.js", 404},
      {"GET", "/create.php", 405},
  };
  for (const Case& c : cases) {
    const Reply reply = Send(linkd_.host(), c.method, c.path);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path;
    // Only the 405s from page paths are expected to carry the Allow header and the security
    // headers.
    if (c.status == 405 && c.path != "/create.php") {
      EXPECT_EQ(HeaderOf(reply, "Allow"), "GET, HEAD") << c.path;
      ExpectSafeHeaders(reply, c.path);
    }
  }
}

// Inspects the compiled pages themselves, not the service's answers.
TEST(PageAssets, PagesLoadOnlyEmbeddedAssetsAndNothingInline) {
  std::set<std::string> assets;
  for (const PageFile& asset : PageAssets()) assets.insert(std::string(asset.path));
  for (const PageFile* page : {&HomePage(), &RestorePage()}) {
    const std::string html(page->bytes);
    EXPECT_THAT(html, Not(HasSubstr("<style")));
    EXPECT_THAT(html, Not(HasSubstr(" style=")));
    // Rules out only a script tag without attributes, that is, inline script; tags with src remain
    // allowed.
    EXPECT_THAT(html, Not(HasSubstr("<script>")));
    EXPECT_THAT(html, Not(HasSubstr("http:")));
    EXPECT_THAT(html, Not(HasSubstr("https:")));
    const std::regex reference(R"re((?:src|href)="([^"]*)")re");
    for (std::sregex_iterator it(html.begin(), html.end(), reference), end; it != end; ++it) {
      const std::string target = (*it)[1].str();
      // A link to the home page is the one reference allowed outside the assets.
      if (target == "/") continue;
      EXPECT_TRUE(assets.contains(target)) << target;
      // The name must carry a 12-hex-digit content hash between its stem and its extension.
      EXPECT_TRUE(std::regex_match(target, std::regex(R"(/assets/\w+\.[0-9a-f]{12}\.\w+)")))
          << target;
    }
  }
}

TEST(PageAssets, EachPageWithItsScriptsAndStyleStaysUnder40KiB) {
  // Every script and style counts, whether a page loads it or not.
  std::size_t assets = 0;
  for (const PageFile& asset : PageAssets()) {
    // Leaves images out of the sum; every script and style is added once.
    if (!std::string_view(asset.contentType).starts_with("image/")) assets += asset.bytes.size();
  }
  for (const PageFile* page : {&HomePage(), &RestorePage()}) {
    // 40u * 1024 is 40,960 bytes, compared with each page's size plus all scripts and styles.
    EXPECT_LT(page->bytes.size() + assets, 40u * 1024);
  }
}

}  // namespace
}  // namespace lumerin
