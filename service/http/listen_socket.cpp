/*
 * Opens the listening sockets: a TCP socket on an IPv4 or IPv6 literal, with the port actually
 * bound read back, or a Unix socket at an absolute path guarded by a lock file so that only one
 * process serves it. RemoveUnixSocket undoes the Unix socket.
 */
#include "service/http/listen_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumerin {
namespace {

// Connections waiting to be accepted; bursts of new clients queue here.
constexpr int kBacklog = 1024;

}  // namespace

StatusOr<ListenSocket> OpenListenSocket(const std::string& address, std::uint16_t port, bool ipv6) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (ipv6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    if (inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr) != 1) {
      return Status::Error("not an IPv6 address: " + address);
    }
    length = sizeof(sockaddr_in6);
  } else {
    auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &in4->sin_addr) != 1) {
      return Status::Error("not an IPv4 address: " + address);
    }
    length = sizeof(sockaddr_in);
  }
  // IPv6 addresses are bracketed, as in "[::1]:", so the port appended later reads unambiguously.
  const std::string shown = (ipv6 ? "[" + address + "]" : address) + ":";

  const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Status::Error(std::string("cannot create a socket: ") + std::strerror(errno));
  const int on = 1;
  // IPV6_V6ONLY keeps an IPv6 socket from accepting IPv4 connections as well.
  const bool configured = setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                          (!ipv6 || setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) == 0);
  // getsockname fills in the port actually bound, so asking for port 0 yields the kernel's choice.
  if (!configured || ::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
      ::listen(fd, kBacklog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
    // errno is saved first because close may overwrite it.
    const int error = errno;
    ::close(fd);
    return Status::Error("cannot listen on " + shown + std::to_string(port) + ": " +
                         std::strerror(error));
  }
  ListenSocket socket;
  socket.fd = fd;
  socket.port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                           : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
  socket.hostAndPort = shown + std::to_string(socket.port);
  return socket;
}

namespace {

Status UnixFailure(const std::string& what, const std::string& path, int error) {
  return Status::Error("cannot " + what + " " + path + ": " + std::strerror(error));
}

// A listening socket bound at `path`; nothing may stand there yet.
StatusOr<int> BindUnix(const sockaddr_un& address, const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Status::Error(std::string("cannot create a socket: ") + std::strerror(errno));
  // The file is private before the socket listens: until then every
  // connection is refused anyway.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    return UnixFailure("listen on", path, error);
  }
  // After a successful bind the socket file exists, so on failure it is unlinked as well as
  // closed.
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd, kBacklog) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(path.c_str());
    return UnixFailure("listen on", path, error);
  }
  return fd;
}

}  // namespace

StatusOr<ListenSocket> OpenUnixListenSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must fit sun_path together with its terminating zero: with a 108-byte sun_path the
  // longest accepted is 107 bytes, and the zeroed address supplies the terminator that copy does
  // not write.
  if (path.empty() || path.front() != '/' || path.size() >= sizeof address.sun_path ||
      path.find('\0') != std::string::npos) {
    return Status::Error("a Unix socket needs an absolute path of at most " +
                         std::to_string(sizeof address.sun_path - 1) + " bytes: " + path);
  }
  path.copy(address.sun_path, path.size());

  const std::string lockPath = path + ".lock";
  const int lockFd =
      ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (lockFd < 0) return UnixFailure("open", lockPath, errno);
  // LOCK_NB makes a lock held by another process fail at once with EWOULDBLOCK instead of waiting
  // for it.
  if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(lockFd);
    if (error == EWOULDBLOCK) {
      return Status::Error("cannot listen on " + path + ": in use by another lumerin-linkd");
    }
    return UnixFailure("lock", lockPath, error);
  }
  // Holding the lock, whatever socket is at `path` belongs to no running
  // service.
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    // Only a stale socket is removed; any other kind of file is left untouched.
    if (!S_ISSOCK(info.st_mode)) {
      ::close(lockFd);
      return Status::Error("cannot listen on " + path + ": a file that is not a socket is there");
    }
    if (::unlink(path.c_str()) != 0) {
      const int error = errno;
      ::close(lockFd);
      return UnixFailure("remove the old socket", path, error);
    }
  }
  StatusOr<int> bound = BindUnix(address, path);
  if (!bound.ok()) {
    ::close(lockFd);
    return bound.status();
  }
  ListenSocket socket;
  socket.fd = *bound;
  // A Unix socket has no port; lockFd stays open so that the lock is held for as long as the
  // socket lives.
  socket.port = 0;
  socket.hostAndPort = "localhost";
  socket.unixPath = path;
  socket.lockFd = lockFd;
  return socket;
}

void RemoveUnixSocket(ListenSocket& socket) {
  if (socket.unixPath.empty()) return;
  ::unlink(socket.unixPath.c_str());
  // Closing the lock descriptor releases the flock; the lock file itself is left in place.
  if (socket.lockFd >= 0) ::close(socket.lockFd);
  socket.lockFd = -1;
}

}  // namespace lumerin
