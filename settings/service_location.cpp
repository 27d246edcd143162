/*
 * Parses where a service lives: the word local, or an http(s) URL of a host and optional port,
 * with a bare host taken as http on kDefaultServicePort. ParseServiceLocation screens the text,
 * strips the scheme and a lone trailing slash, and hands the authority to ParseAuthority, which
 * splits off a port and checks the host. Errors come back prefixed with the quoted text.
 */
#include "settings/service_location.h"

#include <charconv>

namespace lumerin {
namespace {

constexpr std::string_view kLocal = "local";

// Only spaces and tabs are trimmed; other blanks are refused later as control characters.
std::string_view TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsHostNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.';
}

bool IsIpv6Character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
         c == '.';
}

// A DNS name or IPv4 address: labels of letters, digits and "-", separated by
// single dots, none starting or ending with "-"; or an IPv6 address in
// brackets.
Status CheckHost(std::string_view host) {
  if (host.empty()) return Status::Error("it names no host");
  // "[::]" is the shortest accepted form; inside the brackets only hex digits, colons and dots are
  // checked, not their arrangement.
  if (host.front() == '[') {
    if (host.size() < 4 || host.back() != ']')
      return Status::Error("its IPv6 address is malformed");
    for (char c : host.substr(1, host.size() - 2)) {
      if (!IsIpv6Character(c)) return Status::Error("its IPv6 address is malformed");
    }
    return Status();
  }
  if (host.size() > 253) return Status::Error("its host name is too long");
  std::string_view rest = host;
  // Each pass takes the text up to the next dot as a label, so "a..b", ".a" and "a." produce an
  // empty label and are refused.
  while (true) {
    const size_t dot = rest.find('.');
    const std::string_view label = rest.substr(0, dot);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
      return Status::Error("\"" + std::string(host) + "\" is not a host name");
    }
    for (char c : label) {
      if (!IsHostNameCharacter(c)) {
        return Status::Error("\"" + std::string(host) + "\" is not a host name");
      }
    }
    if (dot == std::string_view::npos) return Status();
    rest.remove_prefix(dot + 1);
  }
}

StatusOr<int> ParsePort(std::string_view digits) {
  int port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // from_chars takes no sign or blank and reports overflow, and the end check refuses trailing
  // text, so "80x", "+80", "0" and "70000" all fail.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || port < 1 ||
      port > 65535) {
    return Status::Error("the port \"" + std::string(digits) +
                         "\" is not a number from 1 to 65535");
  }
  return port;
}

// Splits "host[:port]" (host possibly a bracketed IPv6 address).
StatusOr<ServiceLocation> ParseAuthority(std::string_view authority, std::string scheme,
                                         int defaultPort) {
  ServiceLocation location;
  location.local = false;
  location.scheme = std::move(scheme);
  location.port = defaultPort;
  std::string_view host = authority;
  // The port separator is the last colon outside brackets: "[::1]:8080" gives port 8080, while
  // "[::1]" keeps its colons in the host and uses the default port.
  const size_t closing = authority.rfind(']');
  const size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos && (closing == std::string_view::npos || colon > closing)) {
    host = authority.substr(0, colon);
    StatusOr<int> port = ParsePort(authority.substr(colon + 1));
    if (!port.ok()) return port.status();
    location.port = *port;
  }
  if (Status hostStatus = CheckHost(host); !hostStatus.ok()) return hostStatus;
  location.host = std::string(host);
  return location;
}

}  // namespace

std::string ServiceLocation::Authority() const {
  if (local) return "";
  // The port is always written: https on 443 prints "links.example:443".
  return host + ":" + std::to_string(port);
}

std::string ServiceLocation::ToString() const {
  if (local) return std::string(kLocal);
  return scheme + "://" + Authority();
}

StatusOr<ServiceLocation> ParseServiceLocation(std::string_view value) {
  const std::string_view text = TrimBlanks(value);
  if (text.empty()) return Status::Error("the service is empty (use local or a URL)");
  // Only the exact lower-case word matches, and the result is a default-constructed location.
  if (text == kLocal) return ServiceLocation{};
  for (char c : text) {
    // The unsigned comparison catches every byte up to and including space; bytes above 0x7f pass.
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) {
      return Status::Error("the service holds a blank or a control character");
    }
  }
  std::string scheme = "http";
  int defaultPort = kDefaultServicePort;
  std::string_view rest = text;
  if (const size_t separator = text.find("://"); separator != std::string_view::npos) {
    scheme = std::string(text.substr(0, separator));
    // The scheme is lowered for comparison, but the error quotes it as written.
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (scheme == "http") {
      defaultPort = 80;
    } else if (scheme == "https") {
      defaultPort = 443;
    } else {
      return Status::Error("unknown scheme \"" + std::string(text.substr(0, separator)) +
                           "\" (use http:// or https://)");
    }
    rest = text.substr(separator + 3);
  }
  // Only a lone trailing "/" may follow the host: "host/" passes, "host/x" or "host?q" is refused
  // as a path, and an "@" before any of these means user information.
  const size_t authorityEnd = rest.find_first_of("/?#@");
  if (authorityEnd != std::string_view::npos) {
    const std::string_view tail = rest.substr(authorityEnd);
    if (tail.front() == '@') return Status::Error("a user name or password does not belong in it");
    if (tail != "/") {
      return Status::Error("\"" + std::string(tail) +
                           "\" after the host is a path; name only the host and port");
    }
    rest = rest.substr(0, authorityEnd);
  }
  StatusOr<ServiceLocation> location = ParseAuthority(rest, std::move(scheme), defaultPort);
  if (!location.ok()) {
    return Status::Error("\"" + std::string(text) + "\": " + location.status().message());
  }
  return location;
}

}  // namespace lumerin
