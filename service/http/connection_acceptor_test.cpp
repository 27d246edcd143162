/*
 * Runs a real ConnectionAcceptor on a loopback listening socket with a kernel-chosen port. It
 * checks two things: every connection of a burst is handed over with its client's address, and
 * after Stop() no one is listening. Receiver collects the handed-over descriptors and client ports
 * under a mutex, because the handover runs on the acceptor's thread. Its destructor closes every
 * descriptor it received.
 */
#include "service/http/connection_acceptor.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "service/http/listen_socket.h"

namespace lumerin {
namespace {

// A blocking client connection to 127.0.0.1:`port`, or -1 when refused.
int Connect(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
    // Runs on the acceptor's thread. The address is read as sockaddr_in because the listening
    // socket is IPv4 loopback, and the descriptor is owned here from now on.
    return [this](int fd, const sockaddr* address, socklen_t /*length*/) {
      std::lock_guard<std::mutex> lock(mutex_);
      clientPorts_.push_back(ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port));
      fds_.push_back(fd);
      arrived_.notify_all();
    };
  }

  ~Receiver() {
    for (const int fd : fds_) ::close(fd);
  }

  // The client ports handed over, once `count` have been (or after 5 s).
  std::vector<std::uint16_t> WaitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate guards against spurious wakeups. On timeout the ports received so far are
    // returned, so a lost connection shows up as a mismatch rather than a hang.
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
  // The client's local port is what the acceptor reports as the peer's port, which lets the test
  // match both ends of each connection.
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

class Accepting : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the kernel pick a free port, which the test then reads from socket_.port.
    StatusOr<ListenSocket> socket = OpenListenSocket("127.0.0.1", 0, false);
    ASSERT_TRUE(socket.ok());
    socket_ = *socket;
    StatusOr<std::unique_ptr<ConnectionAcceptor>> acceptor =
        ConnectionAcceptor::Start(socket_.fd, receiver_.handOver());
    ASSERT_TRUE(acceptor.ok());
    acceptor_ = std::move(acceptor).value();
  }

  ListenSocket socket_;
  Receiver receiver_;
  // Members are destroyed in reverse order, so acceptor_ stops and joins its thread before
  // receiver_, whose handOver it calls, goes away.
  std::unique_ptr<ConnectionAcceptor> acceptor_;  // stops before the receiver goes
};

TEST_F(Accepting, HandsOverEveryConnectionOfABurstWithItsAddress) {
  // More than one round's worth, so that the acceptor comes back for the rest.
  std::vector<int> clients;
  std::vector<std::uint16_t> expectedPorts;
  for (int i = 0; i < 100; ++i) {
    const int fd = Connect(socket_.port);
    if (fd < 0) break;
    clients.push_back(fd);
    expectedPorts.push_back(LocalPort(fd));
  }
  ASSERT_EQ(clients.size(), 100u);
  std::vector<std::uint16_t> ports = receiver_.WaitFor(clients.size());
  // Sorting makes the comparison independent of the order in which connections were handed over.
  std::sort(ports.begin(), ports.end());
  std::sort(expectedPorts.begin(), expectedPorts.end());
  EXPECT_EQ(ports, expectedPorts);
  for (const int fd : clients) ::close(fd);
}

TEST_F(Accepting, StopClosesTheListeningSocket) {
  acceptor_->Stop();
  acceptor_->Stop();  // idempotent
  // After Stop() closes the listening socket, the connect is refused and Connect returns -1.
  EXPECT_EQ(Connect(socket_.port), -1) << "no one listens after Stop";
}

}  // namespace
}  // namespace lumerin
