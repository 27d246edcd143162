#include "localservice/health_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

namespace lumerin {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kRequest =
    "GET /healthz HTTP/1.0\r\nHost: localhost\r\nConnection: close\r\n\r\n";

// Milliseconds left until `deadline`, 0 once it has passed.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool WaitFor(int fd, short events, Clock::time_point deadline) {
  pollfd entry{fd, events, 0};
  for (;;) {
    const int ready = poll(&entry, 1, MillisecondsLeft(deadline));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

bool Connect(int fd, const NumericAddress& address, Clock::time_point deadline) {
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0) {
    return true;
  }
  if (errno != EINPROGRESS || !WaitFor(fd, POLLOUT, deadline)) return false;
  int error = 0;
  socklen_t length = sizeof error;
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

bool SendRequest(int fd, Clock::time_point deadline) {
  std::size_t sent = 0;
  while (sent < kRequest.size()) {
    const ssize_t n = send(fd, kRequest.data() + sent, kRequest.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitFor(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Reads up to the end of the status line (or 64 bytes) and checks its code.
bool StatusLineIsOk(int fd, Clock::time_point deadline) {
  std::string line;
  char buffer[64];
  while (line.find('\n') == std::string::npos && line.size() < sizeof buffer) {
    if (!WaitFor(fd, POLLIN, deadline)) return false;
    const ssize_t n = recv(fd, buffer, sizeof buffer - line.size(), 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  // "HTTP/1.1 200 OK": the code is followed by the reason or the line's end.
  return line.starts_with("HTTP/1.") && line.size() >= 13 && line.compare(8, 4, " 200") == 0 &&
         (line[12] == ' ' || line[12] == '\r');
}

}  // namespace

StatusOr<NumericAddress> ParseNumericAddress(std::string_view host) {
  const auto invalid = [host] {
    return Status::Error("the service address \"" + std::string(host) +
                         "\" is not ADDR:PORT with a numeric IPv4 address or an IPv6 "
                         "address in brackets");
  };
  const std::size_t colon = host.rfind(':');
  if (colon == std::string_view::npos) return invalid();
  std::string address(host.substr(0, colon));
  const std::string_view portText = host.substr(colon + 1);
  unsigned port = 0;
  const auto [end, error] =
      std::from_chars(portText.data(), portText.data() + portText.size(), port);
  if (portText.empty() || error != std::errc() || end != portText.data() + portText.size() ||
      port == 0 || port > 65535) {
    return invalid();
  }
  NumericAddress parsed;
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
    address = address.substr(1, address.size() - 2);
    auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&parsed.storage);
    ipv6->sin6_family = AF_INET6;
    ipv6->sin6_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET6, address.c_str(), &ipv6->sin6_addr) != 1) return invalid();
    parsed.length = sizeof(sockaddr_in6);
  } else {
    auto* ipv4 = reinterpret_cast<sockaddr_in*>(&parsed.storage);
    ipv4->sin_family = AF_INET;
    ipv4->sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &ipv4->sin_addr) != 1) return invalid();
    parsed.length = sizeof(sockaddr_in);
  }
  return parsed;
}

bool ServiceAnswers(const NumericAddress& address, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  const int fd = socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool answers =
      Connect(fd, address, deadline) && SendRequest(fd, deadline) && StatusLineIsOk(fd, deadline);
  close(fd);
  return answers;
}

}  // namespace lumerin
