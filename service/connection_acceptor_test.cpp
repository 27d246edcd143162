/*
 * Tests that a ConnectionAcceptor on a loopback listening socket hands each accepted connection to
 * its callback together with the peer address, and that Stop leaves the port refusing connections.
 * Each test opens its socket on port 0 so the kernel picks a free port, connects real blocking
 * clients, and compares what the Receiver gathered with the clients' own local ports, which are
 * the peer ports the acceptor sees.
 */
#include "service/connection_acceptor.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "service/listen_socket.h"

namespace lumerin {
namespace {

// A blocking client connection to 127.0.0.1:`port`, or -1 when refused.
int Connect(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A refused connect closes its descriptor and yields -1, which the Stop test expects once
  // nothing listens.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The connections an acceptor handed over, each with its client's port.
class Receiver {
 public:
  ConnectionAcceptor::HandOver handOver() {
    // The callback runs on the acceptor's side, so the pushes and the notify happen under mutex_;
    // the address is read as sockaddr_in because these tests listen on IPv4 loopback only.
    return [this](int fd, const sockaddr* address, socklen_t /*length*/) {
      std::lock_guard<std::mutex> lock(mutex_);
      clientPorts_.push_back(ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port));
      fds_.push_back(fd);
      arrived_.notify_all();
    };
  }

  // Each test declares the Receiver before the acceptor, so it is destroyed after it and closes
  // the server ends that were handed over.
  ~Receiver() {
    for (const int fd : fds_) ::close(fd);
  }

  // The client ports handed over, once `count` have been (or after 5 s).
  std::vector<std::uint16_t> WaitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers spurious wakeups; on timeout the shorter list comes back and the
    // comparison fails instead of hanging.
    arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return fds_.size() >= count; });
    return clientPorts_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<int> fds_;
  std::vector<std::uint16_t> clientPorts_;
};

std::uint16_t LocalPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

TEST(ConnectionAcceptor, HandsOverEveryConnectionOfABurstWithItsAddress) {
  ListenSocket socket;
  ASSERT_TRUE(OpenListenSocket("127.0.0.1", 0, false, &socket).ok());
  Receiver receiver;
  std::unique_ptr<ConnectionAcceptor> acceptor;
  ASSERT_TRUE(ConnectionAcceptor::Start(socket.fd, receiver.handOver(), &acceptor).ok());

  // More than one round's worth, so that the acceptor comes back for the rest.
  std::vector<int> clients;
  std::vector<std::uint16_t> expectedPorts;
  // A blocking connect returns once the kernel has completed the handshake, even before the
  // acceptor has called accept, so the whole burst can queue up.
  for (int i = 0; i < 100; ++i) {
    clients.push_back(Connect(socket.port));
    ASSERT_GE(clients.back(), 0);
    expectedPorts.push_back(LocalPort(clients.back()));
  }
  std::vector<std::uint16_t> ports = receiver.WaitFor(clients.size());
  // The acceptor may hand connections over in any order, so both lists are sorted before
  // comparing.
  std::sort(ports.begin(), ports.end());
  std::sort(expectedPorts.begin(), expectedPorts.end());
  EXPECT_EQ(ports, expectedPorts);
  for (const int fd : clients) ::close(fd);
}

TEST(ConnectionAcceptor, StopClosesTheListeningSocket) {
  ListenSocket socket;
  ASSERT_TRUE(OpenListenSocket("127.0.0.1", 0, false, &socket).ok());
  Receiver receiver;
  std::unique_ptr<ConnectionAcceptor> acceptor;
  ASSERT_TRUE(ConnectionAcceptor::Start(socket.fd, receiver.handOver(), &acceptor).ok());
  acceptor->Stop();
  acceptor->Stop();  // idempotent
  EXPECT_EQ(Connect(socket.port), -1) << "no one listens after Stop";
}

}  // namespace
}  // namespace lumerin
