// The checks on what clients send: codes, short links and long URLs.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "service/store/long_url.h"
#include "service/store/short_code.h"

namespace lumerin {
namespace {

// The test pins the code form as 5 to 32 characters of digits, ASCII letters and underscore:
// "Ab3d" (4) and 33 x's fail, as do a hyphen, slash, space, percent sign, question mark or the
// bytes of an accented letter.
TEST(ShortCode, AcceptsCodesAndAliasesOfTheirForm) {
  // Codes drawn before the alphabet left out upper case and look-alikes
  // keep their form, as do aliases of up to 32 characters.
  for (const std::string& code :
       std::vector<std::string>{"Ab3dE", "00000", "zzzzzz", "my_alias", "PYll9", "TDi1O", "Y0zJc",
                                "k7mpx", std::string(32, 'x'), "Healthz"}) {
    EXPECT_TRUE(IsWellFormedCode(code)) << code;
    EXPECT_EQ(AliasRefusal(code), std::nullopt) << code;
  }
  for (const std::string& code :
       std::vector<std::string>{"", "Ab3d", std::string(33, 'x'), "Ab-dE", "Ab3dE/", "Ab dE",
                                "Ab3d\xC3\xA9", "Ab%3E", "Ab3dE?"}) {
    EXPECT_FALSE(IsWellFormedCode(code)) << code;
    EXPECT_EQ(AliasRefusal(code), "alias must be 5 to 32 of 0-9A-Za-z_") << code;
  }
  // The names the service answers itself have a code's form, and are
  // refused as aliases for that reason.
  for (const std::string_view name : {"healthz", "assets"}) {
    EXPECT_TRUE(IsWellFormedCode(name)) << name;
    EXPECT_TRUE(IsReservedName(name)) << name;
    // Reservation is expected to be case-sensitive: "Healthz" above passes as an alias, while
    // "healthz" is refused with a message of its own instead of the form message.
    const std::optional<std::string_view> refusal = AliasRefusal(name);
    ASSERT_TRUE(refusal.has_value()) << name;
    EXPECT_NE(refusal->find("a page of its own"), std::string_view::npos) << *refusal;
  }
}

// A short link yields its code only when it is the bare code, or an http(s) URL with the scheme in
// any case and any host, whose path is one segment holding a well-formed code and no query; a
// leading blank or a second segment yields nothing.
TEST(ShortCode, FindsTheCodeInShortLinks) {
  struct Case {
    std::string shortLink;
    std::optional<std::string> code;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:7312/Ab3dE", "Ab3dE"},
      {"Ab3dE", "Ab3dE"},
      {"https://example.org/my_alias", "my_alias"},
      {"HTTP://Example.org/Ab3dE", "Ab3dE"},
      {"http://other.host:1/Ab3dE", "Ab3dE"},
      // Near misses.
      {"", std::nullopt},
      {"http://127.0.0.1:7312/", std::nullopt},
      {"http://127.0.0.1:7312", std::nullopt},
      {"http:///Ab3dE", std::nullopt},
      {"http://host/Ab3dE?x=1", std::nullopt},
      {"http://host/path/Ab3dE", std::nullopt},
      {"http://host/Ab3d", std::nullopt},
      {"ftp://host/Ab3dE", std::nullopt},
      {"Ab3dE-Fg4hI", std::nullopt},
      {" Ab3dE", std::nullopt},
  };
  // Presence is compared first and the values only when both hold one, so a wrong nullopt fails
  // once without dereferencing an empty optional.
  for (const Case& c : cases) {
    const std::optional<std::string_view> code = CodeFromShortLink(c.shortLink);
    EXPECT_EQ(code.has_value(), c.code.has_value()) << c.shortLink;
    if (code.has_value() && c.code.has_value()) {
      EXPECT_EQ(*code, *c.code) << c.shortLink;
    }
  }
}

TEST(LongUrl, AcceptsPrintableHttpUrlsUpToTheLimit) {
  for (const std::string& url : std::vector<std::string>{
           std::string("http://txt1?"), "http://idx1?0A1B2C", "https://example.org/a?b=c&d=%20#e",
           "http://x/!$&'()*+,;=:@[]{}|^`~", "http://" + std::string(kMaxLongUrlLength - 7, 'A')}) {
    const Status status = CheckLongUrl(url);
    EXPECT_TRUE(status.ok()) << url.substr(0, 40) << ": " << status.message();
  }
}

// Here the padding is one longer, so the URL exceeds the limit by one. A lower-case scheme is
// required, unlike for short links, and blanks, quotes, backslash, angle brackets, DEL and
// non-ASCII bytes are refused.
TEST(LongUrl, RefusesWhatCannotBeEchoedOrIsNoUrl) {
  for (const std::string& url : std::vector<std::string>{
           std::string(""), "txt1?0A1B", "ftp://host/x", "HTTP://host/x", "http:/host",
           "http//host", "http://a b", "http://a\"b", "http://a\\b", "http://a<b", "http://a>b",
           "http://a\tb", "http://a\x7F", "http://caf\xC3\xA9",
           "http://" + std::string(kMaxLongUrlLength - 6, 'A')}) {
    const Status status = CheckLongUrl(url);
    EXPECT_FALSE(status.ok()) << url.substr(0, 40);
    EXPECT_FALSE(status.message().empty());
  }
}

}  // namespace
}  // namespace lumerin
