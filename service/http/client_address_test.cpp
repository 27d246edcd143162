/*
 * Tests the rate-limit keys built from peer addresses and from X-Forwarded-For values, and the
 * matching of peers against the trusted proxy list. Each peer is built as a sockaddr_in or
 * sockaddr_in6 from text, then passed through AsPeer as the generic sockaddr pointer that the
 * functions take.
 */
#include "service/http/client_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

namespace lumerin {
namespace {

sockaddr_in Ipv4Peer(const char* text) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  inet_pton(AF_INET, text, &peer.sin_addr);
  return peer;
}

sockaddr_in6 Ipv6Peer(const char* text) {
  sockaddr_in6 peer{};
  peer.sin6_family = AF_INET6;
  inet_pton(AF_INET6, text, &peer.sin6_addr);
  return peer;
}

const sockaddr* AsPeer(const auto& peer) { return reinterpret_cast<const sockaddr*>(&peer); }

TEST(ClientAddress, KeysIpv4ByAddressAndIpv6ByItsSlash64) {
  EXPECT_EQ(ClientKey(AsPeer(Ipv4Peer("192.0.2.7"))), "4:192.0.2.7");
  EXPECT_EQ(ClientKey(AsPeer(Ipv6Peer("2001:db8:1:2:3:4:5:6"))), "6:2001:db8:1:2::/64");
  EXPECT_EQ(ClientKey(AsPeer(Ipv6Peer("2001:db8:1:2:ffff::1"))), "6:2001:db8:1:2::/64");
  // An IPv4-mapped IPv6 peer gets the plain IPv4 key, so a dual-stack socket charges the same key
  // as an IPv4 one.
  EXPECT_EQ(ClientKey(AsPeer(Ipv6Peer("::ffff:192.0.2.7"))), "4:192.0.2.7");
  EXPECT_EQ(ClientKey(nullptr), "?");
}

TEST(ClientAddress, TakesTheLastForwardedEntry) {
  EXPECT_EQ(ForwardedClientKey("10.0.0.2"), "4:10.0.0.2");
  EXPECT_EQ(ForwardedClientKey("203.0.113.9, 10.0.0.2"), "4:10.0.0.2");
  EXPECT_EQ(ForwardedClientKey("10.0.0.2 ,\t2001:db8::1 "), "6:2001:db8::/64");
  // None of these last entries is a bare numeric address: an empty value, a name, an empty entry
  // after the comma, an address with a port and a bracketed IPv6 address.
  for (const char* bad : {"", "unknown", "10.0.0.2, ", "10.0.0.2:80", "[2001:db8::1]"}) {
    EXPECT_EQ(ForwardedClientKey(bad), std::nullopt) << bad;
  }
}

TEST(ClientAddress, TrustsOnlyTheNamedProxies) {
  TrustedProxies proxies;
  EXPECT_FALSE(proxies.Contains(AsPeer(Ipv4Peer("127.0.0.1"))));
  ASSERT_TRUE(proxies.Add("127.0.0.1").ok());
  // Given in a non-canonical spelling; the Contains check with "2001:db8::1" below shows that
  // peers are matched by address, not by the text given.
  ASSERT_TRUE(proxies.Add("2001:db8:0::1").ok());
  EXPECT_FALSE(proxies.Add("proxy.example").ok());
  EXPECT_TRUE(proxies.Contains(AsPeer(Ipv4Peer("127.0.0.1"))));
  EXPECT_TRUE(proxies.Contains(AsPeer(Ipv6Peer("2001:db8::1"))));
  EXPECT_FALSE(proxies.Contains(AsPeer(Ipv4Peer("127.0.0.2"))));
  EXPECT_FALSE(proxies.Contains(AsPeer(Ipv6Peer("2001:db8::2"))));
}

}  // namespace
}  // namespace lumerin
