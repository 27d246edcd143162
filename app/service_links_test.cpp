#include "app/service_links.h"

#include <gtest/gtest.h>

#include <string_view>

namespace lumerin {
namespace {

// The window's own service, as ReadPastedCode is given it.
ConfiguredService OwnService() { return OurServiceAt(ServiceAddress{"127.0.0.1:7400"}, nullptr); }

// A link to the own service's address still comes back as a link, with an empty host, and that is
// what the table's empty host column stands for.
TEST(ReadPastedCode, TakesBareCodesAndWholeLinksWithTheBlanksAroundThem) {
  const struct {
    const char* pasted;
    bool link;
    const char* host;  // of the link: empty for the window's own service
    const char* code;
    std::optional<Text> key;
  } cases[] = {
      {"Ab3dE", false, "", "Ab3dE", std::nullopt},
      {" \t Ab3dE \r\n", false, "", "Ab3dE", std::nullopt},
      {"", false, "", "", std::nullopt},
      {"https://links.example/Ab3dE", true, "links.example", "Ab3dE", std::nullopt},
      {"\n  http://127.0.0.1:7500/Xy7Qp \t", true, "127.0.0.1:7500", "Xy7Qp", std::nullopt},
      {"HTTPS://links.example:8443/Ab3dE", true, "links.example:8443", "Ab3dE", std::nullopt},
      {" http://127.0.0.1:7400/Ab3dE ", true, "", "Ab3dE", std::nullopt},
      // The key in the fragment, even one holding a "/" or a "#".
      {" https://links.example/Ab3dE#q8-_Zz/x#y ", true, "links.example", "Ab3dE", "q8-_Zz/x#y"},
      {"https://links.example/Ab3dE#", true, "links.example", "Ab3dE", std::nullopt},
  };
  for (const auto& c : cases) {
    // Each case fails on its own line of output, naming the pasted text and the message of a
    // refusal.
    const StatusOr<PastedCode> read = ReadPastedCode(c.pasted, OwnService(), "");
    ASSERT_TRUE(read.ok()) << c.pasted << ": " << read.status().message();
    ASSERT_EQ(read->link.has_value(), c.link) << c.pasted;
    if (c.link) {
      // The host is compared only for links, since a bare code has no link to read it from.
      EXPECT_EQ(read->link->host, c.host) << c.pasted;
    }
    EXPECT_EQ(read->code, c.code) << c.pasted;
    EXPECT_EQ(read->key, c.key) << c.pasted;
  }
}

// The cases carrying "#s3cret" check that a refused link's message never holds its fragment, even
// when the refusal is about the port.
TEST(ReadPastedCode, RefusesLinksThatNameNoUsableServiceOrCode) {
  const struct {
    const char* pasted;
    const char* reason;  // a part of the message
  } cases[] = {
      {"https://links.example:99999/Ab3dE", "port"},
      {"https://links.example/path/Ab3dE", "names no usable service"},
      {"https://ann@links.example/Ab3dE", "user name"},
      {"https://links.example/", "is not a code"},
      {"https://links.example/#s3cret", "is not a code"},
      {"https://links.example:0/Ab3dE#s3cret", "port"},
      {"https://links.example/Ab3dE?x=1", "is not a code"},
  };
  for (const auto& c : cases) {
    const StatusOr<PastedCode> read = ReadPastedCode(c.pasted, OwnService(), "");
    ASSERT_FALSE(read.ok()) << c.pasted;
    EXPECT_NE(read.status().message().find(c.reason), std::string::npos)
        << c.pasted << ": " << read.status().message();
    // The expected link is the pasted text up to the first "#"; with no "#", find gives npos and
    // substr keeps the whole text.
    const std::string_view link =
        std::string_view(c.pasted).substr(0, std::string_view(c.pasted).find('#'));
    // Every refusal must name the link itself, not only give the reason.
    EXPECT_NE(read.status().message().find(link), std::string::npos) << "names the link";
    EXPECT_EQ(read.status().message().find("s3cret"), std::string::npos) << "not the key";
  }
}

// The code is trimmed but the key is appended as given, and a code that ShareLinkOf refuses gives
// no link whatever the key.
TEST(ShareLinkOf, CarriesTheRandomKeyOfAStrongShorteningInTheFragment) {
  const std::string_view shared = "https://links.example/";
  const struct {
    const char* code;
    const char* key;
    std::optional<Text> link;
  } cases[] = {
      {"Ab3dE", "", "https://links.example/Ab3dE"},
      {" Ab3dE ", "q8-_Zz0aB1cD2eF3gH4iJw", "https://links.example/Ab3dE#q8-_Zz0aB1cD2eF3gH4iJw"},
      {"0", "q8-_Zz0aB1cD2eF3gH4iJw", std::nullopt},
      {"Ab#3dE", "", std::nullopt},
  };
  // Both the failure result and a code holding "#" give nullopt, so a key never attaches to
  // something that is not a code.
  for (const auto& c : cases) EXPECT_EQ(ShareLinkOf(shared, c.code, c.key), c.link) << c.code;
}

}  // namespace
}  // namespace lumerin
