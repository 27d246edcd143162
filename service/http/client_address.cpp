/*
 * Turns a socket peer or a forwarded-for header into a client key: "4:" plus the dotted IPv4
 * address, or "6:" plus the IPv6 /64 prefix, with IPv4-mapped IPv6 addresses keyed as IPv4.
 * Trusted proxies are kept as inet_ntop text and matched by rendering the peer the same way, so
 * different spellings of one address compare equal.
 */
#include "service/http/client_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace lumerin {
namespace {

std::string Ipv4Key(const in_addr& address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return std::string("4:") + text;
}

std::string Ipv6Key(const in6_addr& address) {
  // The last four bytes of a mapped address hold the IPv4 address, so a dual-stack socket gives
  // the same key as a plain IPv4 peer.
  if (IN6_IS_ADDR_V4MAPPED(&address)) {
    in_addr v4{};
    std::memcpy(&v4, address.s6_addr + 12, sizeof v4);
    return Ipv4Key(v4);
  }
  in6_addr prefix = address;
  // Zeroing the low eight bytes keeps the /64 network, so every host in one /64 shares one key.
  std::fill(prefix.s6_addr + 8, prefix.s6_addr + 16, 0);
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(AF_INET6, &prefix, text, sizeof text);
  return std::string("6:") + text + "/64";
}

// The address of `peer` as inet_ntop writes it, or "" for another family.
std::string CanonicalText(const sockaddr* peer) {
  char text[INET6_ADDRSTRLEN] = {};
  // Any other family leaves the text empty, and Contains then answers false.
  if (peer == nullptr) return "";
  if (peer->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(peer)->sin_addr, text, sizeof text);
  } else if (peer->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(peer)->sin6_addr, text, sizeof text);
  }
  return text;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

Status TrustedProxies::Add(std::string_view address) {
  const std::string text(address);
  in_addr v4{};
  in6_addr v6{};
  char canonical[INET6_ADDRSTRLEN] = {};
  // The inet_pton and inet_ntop round trip stores one spelling, so "::0001" is kept as "::1".
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    inet_ntop(AF_INET, &v4, canonical, sizeof canonical);
  } else if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    inet_ntop(AF_INET6, &v6, canonical, sizeof canonical);
  } else {
    return Status::Error("--trusted-proxy: " + text + " is not a numeric IPv4 or IPv6 address");
  }
  canonical_.emplace_back(canonical);
  return Status();
}

bool TrustedProxies::Contains(const sockaddr* peer) const {
  if (canonical_.empty()) return false;
  const std::string text = CanonicalText(peer);
  return !text.empty() && std::find(canonical_.begin(), canonical_.end(), text) != canonical_.end();
}

std::string ClientKey(const sockaddr* peer) {
  if (peer != nullptr && peer->sa_family == AF_INET) {
    return Ipv4Key(reinterpret_cast<const sockaddr_in*>(peer)->sin_addr);
  }
  if (peer != nullptr && peer->sa_family == AF_INET6) {
    return Ipv6Key(reinterpret_cast<const sockaddr_in6*>(peer)->sin6_addr);
  }
  // A null peer or another family maps to "?", so all such peers share one key.
  return "?";
}

std::optional<std::string> ForwardedClientKey(std::string_view forwardedFor) {
  const std::size_t comma = forwardedFor.rfind(',');
  const std::string last(
      Trim(comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1)));
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, last.c_str(), &v4) == 1) return Ipv4Key(v4);
  if (inet_pton(AF_INET6, last.c_str(), &v6) == 1) return Ipv6Key(v6);
  return std::nullopt;
}

}  // namespace lumerin
