#include "service/http/forwarded_proto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumerin {
namespace {

TEST(ForwardedProto, TheLastValueDecides) {
  struct Case {
    std::vector<std::string_view> headers;
    std::string_view scheme;
  };
  const Case cases[] = {
      {{}, "http"},
      {{"https"}, "https"},
      {{"HTTPS"}, "https"},
      {{" https\t"}, "https"},
      {{"http"}, "http"},
      {{"http, https"}, "https"},   // the proxy appended to the client's value
      {{"https, http"}, "http"},    // the client's own claim is not the last
      {{"https", "http"}, "http"},  // repeated headers: the last line
      {{"http", "https"}, "https"},
      {{"https,"}, "http"},  // an empty last value
      {{"httpsx"}, "http"},
      {{"wss"}, "http"},
      {{""}, "http"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string_view header : c.headers) shown += "[" + std::string(header) + "]";
    EXPECT_EQ(SchemeFromForwardedProto(c.headers), c.scheme) << shown;
  }
}

}  // namespace
}  // namespace lumerin
