#include "linkstore/contract_link_service.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lumerin {
namespace {

// A short link of the service gives its code back; anything else is not one
// of its links, so a pasted link of another service is never taken for one.
TEST(ContractLinkService, FormsShortLinksAndTakesTheirCodesBackOut) {
  const ContractLinkService service(ServiceAddress{"127.0.0.1:7312"});
  EXPECT_EQ(service.ShortLink("Ab3dE"), "http://127.0.0.1:7312/Ab3dE");
  EXPECT_EQ(service.CodeOfLink(service.ShortLink("Ab3dE")), std::optional<Text>("Ab3dE"));
  struct Case {
    const char* name;
    std::string link;
  };
  const Case others[] = {
      {"a bare code", "Ab3dE"},
      {"the prefix alone", "http://127.0.0.1:7312/"},
      {"another port", "http://127.0.0.1:7313/Ab3dE"},
      {"another scheme", "https://127.0.0.1:7312/Ab3dE"},
      {"a deeper path", "http://127.0.0.1:7312/x/Ab3dE"},
      {"a query", "http://127.0.0.1:7312/Ab3dE?x=1"},
      {"a fragment", "http://127.0.0.1:7312/Ab3dE#k"},
      {"a blank inside", "http://127.0.0.1:7312/Ab3 dE"},
  };
  for (const Case& c : others) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(service.CodeOfLink(c.link), std::nullopt);
  }
}

}  // namespace
}  // namespace lumerin
