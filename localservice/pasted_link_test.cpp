#include "localservice/pasted_link.h"

#include <gtest/gtest.h>

#include <string_view>

namespace lumerin {
namespace {

// Only a web link has a fragment; a "#" in anything else is part of it, so
// a bare code can never lend a key.
TEST(SplitLinkKey, CutsAWebLinkAtItsFirstHash) {
  const struct {
    std::string_view text;
    std::string_view link;
    std::string_view key;
  } cases[] = {
      {"https://links.example/Ab3dE#q8-_Zz0aB1cD2eF3gH4iJw", "https://links.example/Ab3dE",
       "q8-_Zz0aB1cD2eF3gH4iJw"},
      {"http://127.0.0.1:7312/Ab3dE#a#b", "http://127.0.0.1:7312/Ab3dE", "a#b"},
      {"http://127.0.0.1:7312/Ab3dE#", "http://127.0.0.1:7312/Ab3dE", ""},
      {"https://links.example/Ab3dE", "https://links.example/Ab3dE", ""},
      {"Ab3dE#key", "Ab3dE#key", ""},
      {"ftp://links.example/Ab3dE#key", "ftp://links.example/Ab3dE#key", ""},
  };
  for (const auto& c : cases) {
    const LinkAndKey split = SplitLinkKey(c.text);
    EXPECT_EQ(split.link, c.link) << c.text;
    EXPECT_EQ(split.key, c.key) << c.text;
  }
}

}  // namespace
}  // namespace lumerin
