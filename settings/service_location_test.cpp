/*
 * Checks ParseServiceLocation against two tables of inputs. Accepted values are compared through
 * ToString, which writes out the scheme and port so that defaults show. Refused values are matched
 * by a fragment of their message.
 */
#include "settings/service_location.h"

#include <gtest/gtest.h>

namespace lumerin {
namespace {

struct AcceptedCase {
  const char* value;
  const char* expected;  // ServiceLocation::ToString()
};

TEST(ParseServiceLocation, AcceptsEveryFormAPersonWrites) {
  const AcceptedCase cases[] = {
      {"local", "local"},
      {"  local\t", "local"},
      {"https://links.example", "https://links.example:443"},
      {"http://links.example", "http://links.example:80"},
      {"HTTPS://links.example:8443", "https://links.example:8443"},
      {"http://127.0.0.1:7312/", "http://127.0.0.1:7312"},
      {"127.0.0.1:7312", "http://127.0.0.1:7312"},
      {"localhost", "http://localhost:7312"},
      {"https://[::1]:9000", "https://[::1]:9000"},
      {"[::1]", "http://[::1]:7312"},
      {"links-2.example.org:1", "http://links-2.example.org:1"},
      {"links:65535", "http://links:65535"},
  };
  for (const AcceptedCase& c : cases) {
    // Names the input in any failure, since every case shares the same assertions.
    SCOPED_TRACE(c.value);
    StatusOr<ServiceLocation> location = ParseServiceLocation(c.value);
    // ASSERT ends the test before a failed StatusOr would be dereferenced, and it prints the
    // parser's message as the reason.
    ASSERT_TRUE(location.ok()) << location.status().message();
    EXPECT_EQ(location->ToString(), c.expected);
  }
}

struct RefusedCase {
  const char* value;
  // Matched with find, so the wording around the fragment can change without breaking the case.
  const char* reason;  // a part of the message
};

TEST(ParseServiceLocation, RefusesWithItsReason) {
  const RefusedCase cases[] = {
      {"", "empty"},
      {"ftp://links.example", "unknown scheme \"ftp\""},
      {"unix:///run/x.sock", "unknown scheme"},
      {"127.0.0.1:99999", "not a number from 1 to 65535"},
      {"127.0.0.1:0", "not a number from 1 to 65535"},
      {"127.0.0.1:", "not a number from 1 to 65535"},
      {"127.0.0.1:80a", "not a number from 1 to 65535"},
      {"http://links.example/shorten", "is a path"},
      {"http://links.example//", "is a path"},
      {"http://links.example?x=1", "is a path"},
      {"http://ann:pw@links.example", "user name or password"},
      {"http://", "names no host"},
      {"https://:443", "names no host"},
      {"links example", "blank"},
      {"-links.example", "not a host name"},
      {"links..example", "not a host name"},
      {"li_nks.example", "not a host name"},
      {"[zz::1]", "IPv6"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.value);
    StatusOr<ServiceLocation> location = ParseServiceLocation(c.value);
    // Failure must be certain before the message is inspected; otherwise ASSERT ends the test
    // here.
    ASSERT_FALSE(location.ok());
    EXPECT_NE(location.status().message().find(c.reason), std::string::npos)
        << location.status().message();
  }
}

}  // namespace
}  // namespace lumerin
