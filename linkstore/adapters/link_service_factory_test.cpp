// The factory makes the service of each kind, and refuses settings that
// cannot work with words naming the setting.
#include "linkstore/adapters/link_service_factory.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "linkstore/adapters/kutt_link_service.h"
#include "linkstore/adapters/shlink_link_service.h"
#include "linkstore/adapters/yourls_link_service.h"
#include "linkstore/contract_link_service.h"

namespace lumerin {
namespace {

// One table drives every kind. Refusals must be kInvalidArgument with a message starting with
// words, and made services must have the expected dynamic type.
TEST(LinkServiceFactoryTest, MakesEachKindOrSaysWhichSettingIsWrong) {
  struct Case {
    std::string kind;
    std::string url;
    LinkServiceCredentials credentials;
    const std::type_info* made;  // null: refused
    std::string words;           // in the refusal, or the service's short link for "abcde"
  };
  // key fills only apiKey, and login fills only username and password.
  const LinkServiceCredentials key{"k-123", "", ""};
  const LinkServiceCredentials login{"", "ann", "pw"};
  const std::vector<Case> cases = {
      {"lumerin",
       "127.0.0.1:7312",
       {},
       &typeid(ContractLinkService),
       "http://127.0.0.1:7312/abcde"},
      {"lumerin", "http://h:1/", {}, &typeid(ContractLinkService), "http://h:1/abcde"},
      {"lumerin", "https://h", {}, nullptr, "service"},
      {"lumerin", "h/p", {}, nullptr, "service"},
      {"yourls", "https://sho.rt/", key, &typeid(YourlsLinkService), "https://sho.rt/abcde"},
      {"yourls", "https://sho.rt", login, &typeid(YourlsLinkService), "https://sho.rt/abcde"},
      {"yourls", "https://sho.rt", {}, &typeid(YourlsLinkService), "https://sho.rt/abcde"},
      {"yourls", "https://sho.rt", {"", "ann", ""}, nullptr, "password"},
      {"yourls", "sho.rt", key, nullptr, "service"},
      {"shlink", "https://s.example.org/x", key, &typeid(ShlinkLinkService),
       "https://s.example.org/x/abcde"},
      {"shlink", "https://s.example.org", {}, nullptr, "api-key"},
      {"kutt", "http://127.0.0.1:3000", key, &typeid(KuttLinkService),
       "http://127.0.0.1:3000/abcde"},
      {"kutt", "http://", key, nullptr, "service"},
      {"kutt", "http://h", login, nullptr, "api-key"},
      {"bitly", "https://bit.ly", key, nullptr, "kind"},
      {"", "https://bit.ly", key, nullptr, "kind"},
  };
  for (const Case& test : cases) {
    // SCOPED_TRACE labels any failure with the case's kind and URL.
    SCOPED_TRACE(test.kind + " " + test.url);
    const StatusOr<std::unique_ptr<LinkService>> service =
        MakeLinkService(test.kind, test.url, test.credentials);
    if (test.made == nullptr) {
      ASSERT_FALSE(service.ok());
      EXPECT_TRUE(IsInvalidArgument(service.status()));
      EXPECT_TRUE(service.status().message().starts_with(test.words)) << service.status().message();
      // The API key "k-123" must never appear in a refusal.
      EXPECT_EQ(service.status().message().find("k-123"), std::string::npos);
      continue;
    }
    ASSERT_TRUE(service.ok()) << service.status().message();
    const LinkService& made = **service;
    // typeid of a reference to the polymorphic base gives the dynamic type of the service that was
    // made.
    EXPECT_EQ(typeid(made), *test.made);
    EXPECT_EQ(made.ShortLink("abcde"), test.words);
    EXPECT_EQ(made.CodeOfLink(test.words), "abcde");
  }
}

}  // namespace
}  // namespace lumerin
