/*
 * Probes a service with one HTTP/1.0 health request on a non-blocking socket. All steps share one
 * deadline, fixed when ServiceAnswers starts: Connect, then SendRequest, then StatusLineIsOk. Each
 * waits through WaitFor, whose poll timeout shrinks as the deadline nears, so the whole exchange
 * stays within the timeout given. UnixSocketAddress builds the address that ServiceAnswers
 * connects to. Any failure or timeout gives false, and the socket is closed either way.
 */
#include "localservice/health_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace lumerin {
namespace {

using Clock = std::chrono::steady_clock;

// HTTP/1.0 with "Connection: close" asks the peer to end its reply by closing; only the status
// line is ever read.
constexpr std::string_view kRequest =
    "GET /healthz HTTP/1.0\r\nHost: localhost\r\nConnection: close\r\n\r\n";

// Milliseconds left until `deadline`, 0 once it has passed.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Clamped at 0 so that poll returns at once once the deadline has passed; a negative timeout
  // would make poll wait with no limit.
  return left > 0 ? static_cast<int>(left) : 0;
}

bool WaitFor(int fd, short events, Clock::time_point deadline) {
  pollfd entry{fd, events, 0};
  for (;;) {
    const int ready = poll(&entry, 1, MillisecondsLeft(deadline));
    if (ready > 0) return true;
    // Only EINTR retries, and the timeout is recomputed from the deadline each time, so
    // interruptions never stretch the total wait.
    if (ready == 0 || errno != EINTR) return false;
  }
}

bool Connect(int fd, const SocketAddress& address, Clock::time_point deadline) {
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0) {
    return true;
  }
  // On a non-blocking socket, EINPROGRESS means the connect goes on in the background; writability
  // marks its end, and SO_ERROR then tells success from a failure such as ECONNREFUSED.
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
    // Asks only for the room left in 64 bytes, so the line never grows past 64: after 40 bytes, at
    // most 24 more are read.
    const ssize_t n = recv(fd, buffer, sizeof buffer - line.size(), 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // 0 means the peer closed; the line is then judged as far as it was read.
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  // "HTTP/1.1 200 OK": the code is followed by the reason or the line's end.
  return line.starts_with("HTTP/1.") && line.size() >= 13 && line.compare(8, 4, " 200") == 0 &&
         (line[12] == ' ' || line[12] == '\r');
}

}  // namespace

StatusOr<SocketAddress> UnixSocketAddress(std::string_view path) {
  SocketAddress parsed;
  auto* local = reinterpret_cast<sockaddr_un*>(&parsed.storage);
  // A path as long as sun_path is refused so that a terminating zero still fits; an embedded '\0'
  // is refused because it would cut the path short.
  if (!path.starts_with('/') || path.size() >= sizeof local->sun_path ||
      path.find('\0') != std::string_view::npos) {
    return Status::Error("the service socket \"" + std::string(path) +
                         "\" is not an absolute path of at most " +
                         std::to_string(sizeof local->sun_path - 1) + " bytes");
  }
  local->sun_family = AF_UNIX;
  // The storage was value-initialised, so the bytes after the copied path are already zero and end
  // it.
  path.copy(local->sun_path, path.size());
  // The length given is the whole sockaddr_un, not the path's length; the zero bytes after the
  // path mark its end.
  parsed.length = sizeof(sockaddr_un);
  return parsed;
}

bool ServiceAnswers(const SocketAddress& address, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  // Non-blocking, so that no connect, send or recv can wait past the deadline; close-on-exec, so
  // that programs started later do not inherit the socket.
  const int fd = socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool answers =
      Connect(fd, address, deadline) && SendRequest(fd, deadline) && StatusLineIsOk(fd, deadline);
  close(fd);
  return answers;
}

}  // namespace lumerin
