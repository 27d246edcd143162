#include "app/service_links.h"

#include <gtest/gtest.h>

namespace lumerin {
namespace {

ServiceLocation At(const char* scheme, const char* host, int port) {
  return ServiceLocation{.local = false, .scheme = scheme, .host = host, .port = port};
}

TEST(ReadPastedCode, TakesBareCodesAndWholeLinksWithTheBlanksAroundThem) {
  const struct {
    const char* pasted;
    std::optional<ServiceLocation> service;
    const char* code;
    std::optional<Text> key;
  } cases[] = {
      {"Ab3dE", std::nullopt, "Ab3dE", std::nullopt},
      {" \t Ab3dE \r\n", std::nullopt, "Ab3dE", std::nullopt},
      {"", std::nullopt, "", std::nullopt},
      {"https://links.example/Ab3dE", At("https", "links.example", 443), "Ab3dE", std::nullopt},
      {"\n  http://127.0.0.1:7400/Xy7Qp \t", At("http", "127.0.0.1", 7400), "Xy7Qp", std::nullopt},
      {"HTTPS://links.example:8443/Ab3dE", At("https", "links.example", 8443), "Ab3dE",
       std::nullopt},
      {"https://[::1]:9000/Ab3dE", At("https", "[::1]", 9000), "Ab3dE", std::nullopt},
      // The key in the fragment, even one holding a "/" or a "#".
      {" https://links.example/Ab3dE#q8-_Zz/x#y ", At("https", "links.example", 443), "Ab3dE",
       "q8-_Zz/x#y"},
      {"https://links.example/Ab3dE#", At("https", "links.example", 443), "Ab3dE", std::nullopt},
  };
  for (const auto& c : cases) {
    const StatusOr<PastedCode> read = ReadPastedCode(c.pasted);
    ASSERT_TRUE(read.ok()) << c.pasted << ": " << read.status().message();
    EXPECT_EQ(read->service, c.service) << c.pasted;
    EXPECT_EQ(read->code, c.code) << c.pasted;
    EXPECT_EQ(read->key, c.key) << c.pasted;
  }
}

TEST(ReadPastedCode, RefusesLinksThatNameNoUsableServiceOrCode) {
  const struct {
    const char* pasted;
    const char* reason;  // a part of the message
  } cases[] = {
      {"https://links.example:99999/Ab3dE", "port"},
      {"https:///Ab3dE", "not a short link"},
      {"https://links.example/path/Ab3dE", "names no usable service"},
      {"https://ann@links.example/Ab3dE", "user name"},
      {"https://links.example/", "is not a code"},
      {"https://links.example/#s3cret", "is not a code"},
      {"https://links.example:0/Ab3dE#s3cret", "port"},
      {"https://links.example/Ab3dE?x=1", "is not a code"},
  };
  for (const auto& c : cases) {
    const StatusOr<PastedCode> read = ReadPastedCode(c.pasted);
    ASSERT_FALSE(read.ok()) << c.pasted;
    EXPECT_NE(read.status().message().find(c.reason), std::string::npos)
        << c.pasted << ": " << read.status().message();
    const std::string_view link =
        std::string_view(c.pasted).substr(0, std::string_view(c.pasted).find('#'));
    EXPECT_NE(read.status().message().find(link), std::string::npos) << "names the link";
    EXPECT_EQ(read.status().message().find("s3cret"), std::string::npos) << "not the key";
  }
}

}  // namespace
}  // namespace lumerin
