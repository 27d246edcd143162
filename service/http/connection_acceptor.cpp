#include "service/http/connection_acceptor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace lumerin {
namespace {

// Connections taken in one round before the stop signal is looked at again.
constexpr int kAcceptsPerRound = 64;

// How long accepting pauses when the process is out of descriptors or
// memory; the clients wait in the backlog meanwhile.
constexpr int kBackOffMs = 100;

}  // namespace

StatusOr<std::unique_ptr<ConnectionAcceptor>> ConnectionAcceptor::Start(int listenFd,
                                                                        HandOver handOver) {
  const int stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopFd < 0) {
    const int error = errno;
    ::close(listenFd);
    return Status::Error(std::string("cannot create an eventfd: ") + std::strerror(error));
  }
  return std::unique_ptr<ConnectionAcceptor>(
      new ConnectionAcceptor(listenFd, stopFd, std::move(handOver)));
}

ConnectionAcceptor::ConnectionAcceptor(int listenFd, int stopFd, HandOver handOver)
    : listenFd_(listenFd), stopFd_(stopFd), handOver_(std::move(handOver)) {
  thread_ = std::thread([this] { Run(); });
}

ConnectionAcceptor::~ConnectionAcceptor() {
  Stop();
  ::close(stopFd_);
}

void ConnectionAcceptor::Stop() {
  std::lock_guard<std::mutex> lock(stopMutex_);
  if (!thread_.joinable()) return;
  const std::uint64_t one = 1;
  while (::write(stopFd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
  thread_.join();
  ::close(listenFd_);
}

void ConnectionAcceptor::Run() {
  pollfd watched[2] = {{stopFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
  Round last = Round::kDrained;
  while (true) {
    // After a shortage only the stop signal is watched, for a while: the
    // listening socket would report the waiting clients at once.
    const bool backingOff = last == Round::kShortOfResources;
    const int ready = ::poll(watched, backingOff ? 1 : 2,
                             backingOff ? kBackOffMs : (last == Round::kMoreWaiting ? 0 : -1));
    if (ready < 0 && errno != EINTR) {
      last = Round::kShortOfResources;
      continue;
    }
    if (ready > 0 && watched[0].revents != 0) return;
    last = AcceptWaiting();
  }
}

ConnectionAcceptor::Round ConnectionAcceptor::AcceptWaiting() {
  for (int accepted = 0; accepted < kAcceptsPerRound;) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&address), &length,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      handOver_(fd, reinterpret_cast<const sockaddr*>(&address), length);
      ++accepted;
      continue;
    }
    switch (errno) {
      case EAGAIN:
        return Round::kDrained;
      case EINTR:
      case ECONNABORTED:  // that client left; others may be waiting
      case EPROTO:
        continue;
      default:  // EMFILE, ENFILE, ENOBUFS, ENOMEM
        return Round::kShortOfResources;
    }
  }
  return Round::kMoreWaiting;
}

}  // namespace lumerin
