/*
 * Accepts a host for a short link only when it is a dotted name, an IPv4 address or a bracketed
 * IPv6 address, with an optional port. IsAcceptableHost first splits off the port, then passes
 * what is left to the IPv6 check or the label check.
 */
#include "service/http/host_name.h"

#include <arpa/inet.h>

#include <charconv>
#include <string>

namespace lumerin {
namespace {

bool IsLabelByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// Labels of 1 to 63 bytes that neither start nor end with "-", joined by
// "."; a trailing "." (the root) is allowed. IPv4 addresses pass too.
bool IsHostName(std::string_view name) {
  // Only one trailing dot is dropped: "." becomes empty and is refused, and "a.." leaves "a.",
  // whose empty last label is refused.
  if (name.ends_with('.')) name.remove_suffix(1);
  if (name.empty()) return false;
  while (true) {
    const std::size_t dot = name.find('.');
    const std::string_view label = name.substr(0, dot);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
      return false;
    }
    for (const char c : label) {
      if (!IsLabelByte(c)) return false;
    }
    if (dot == std::string_view::npos) return true;
    name.remove_prefix(dot + 1);
  }
}

bool IsIpv6Literal(std::string_view bracketed) {
  if (bracketed.size() < 3 || bracketed.front() != '[' || bracketed.back() != ']') return false;
  const std::string address(bracketed.substr(1, bracketed.size() - 2));
  unsigned char parsed[16];
  return inet_pton(AF_INET6, address.c_str(), parsed) == 1;
}

bool IsPort(std::string_view port) {
  unsigned number = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  return !port.empty() && port.size() <= 5 && error == std::errc() &&
         end == port.data() + port.size() && number >= 1 && number <= 65535;
}

}  // namespace

bool IsAcceptableHost(std::string_view host) {
  if (host.empty() || host.size() > kMaxHostLength) return false;
  std::string_view name = host;
  const std::size_t bracket = host.rfind(']');
  const std::size_t colon = host.rfind(':');
  // The last colon marks a port only when it comes after any "]". In "[::1]:80" it splits off
  // "80"; in "[::1]" it falls inside the brackets and the whole host stays the name.
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    if (!IsPort(host.substr(colon + 1))) return false;
    name = host.substr(0, colon);
  }
  return name.starts_with('[') ? IsIpv6Literal(name) : IsHostName(name);
}

}  // namespace lumerin
