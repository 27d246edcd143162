/*
 * Checks IsAcceptableHost against two tables, one of hosts that must pass and one of hosts that
 * must be refused. Each expectation prints its host, so one bad case does not hide the others.
 */
#include "service/http/host_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumerin {
namespace {

TEST(HostName, AcceptsNamesAndAddressesWithOptionalPort) {
  // The accepted cases reach different branches: a bare name, a name with a port, IPv4 with the
  // highest port, a trailing root dot, bracketed IPv6 with and without a port, and a label of
  // exactly 63 bytes, the longest allowed.
  for (const std::string& host : std::vector<std::string>{
           "localhost", "localhost:7312", "127.0.0.1", "127.0.0.1:65535", "short.example",
           "Short-Links.example.org:8080", "example.org.", "[::1]", "[::1]:7312",
           "[2001:db8::5]:443", "xn--bcher-kva.example", std::string(63, 'a') + ".example"}) {
    EXPECT_TRUE(IsAcceptableHost(host)) << host;
  }
}

TEST(HostName, RefusesWhatIsNotAPlainAuthority) {
  for (const std::string& host : std::vector<std::string>{"",
                                                          ":",
                                                          ":80",
                                                          "host:",
                                                          "host:0",
                                                          "host:65536",
                                                          "host:80a",
                                                          "host:+80",
                                                          "a/b",
                                                          "a b",
                                                          "user@host",
                                                          "host?x",
                                                          "host#x",
                                                          "ho\"st",
                                                          "ho\\st",
                                                          "host\r\nX: y",
                                                          "-host",
                                                          "host-",
                                                          "a..b",
                                                          ".",
                                                          "[::1",
                                                          "::1",
                                                          "[::1]x",
                                                          "[nothing]",
                                                          "[127.0.0.1]",
                                                          "h_st",
                                                          std::string(64, 'a') + ".example",
                                                          std::string(256, 'a')}) {
    EXPECT_FALSE(IsAcceptableHost(host)) << host;
  }
}

}  // namespace
}  // namespace lumerin
