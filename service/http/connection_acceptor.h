// Accepts the connections of one listening socket on a thread of its own
// and hands each one over, so that the HTTP server's workers are given new
// connections in turn instead of racing for them. When every worker polls
// the listening socket itself, the one that wakes first takes a whole burst
// of connections, and one worker may end up serving all the clients while
// the others idle.
#ifndef LUMERIN_SERVICE_HTTP_CONNECTION_ACCEPTOR_H_
#define LUMERIN_SERVICE_HTTP_CONNECTION_ACCEPTOR_H_

#include <sys/socket.h>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "base/status.h"

namespace lumerin {

class ConnectionAcceptor {
 public:
  // Takes over a connection: its socket (non-blocking, close-on-exec; the
  // receiver owns it from now on) and the client's address.
  using HandOver = std::function<void(int fd, const sockaddr* address, socklen_t length)>;

  // Starts accepting on `listenFd`, a listening socket, which the acceptor
  // owns from now on (also on failure). `handOver` is called on the
  // acceptor's thread.
  [[nodiscard]] static StatusOr<std::unique_ptr<ConnectionAcceptor>> Start(int listenFd,
                                                                           HandOver handOver);

  ConnectionAcceptor(const ConnectionAcceptor&) = delete;
  ConnectionAcceptor& operator=(const ConnectionAcceptor&) = delete;

  // Stop()s.
  ~ConnectionAcceptor();

  // Stops accepting and closes the listening socket; clients still waiting
  // in its backlog are refused. Idempotent; thread-safe.
  void Stop();

 private:
  enum class Round {
    kDrained,           // nothing more waiting
    kMoreWaiting,       // a round's worth accepted; more may wait
    kShortOfResources,  // out of descriptors or memory: wait before trying again
  };

  ConnectionAcceptor(int listenFd, int stopFd, HandOver handOver);
  void Run();
  Round AcceptWaiting();

  const int listenFd_;
  const int stopFd_;  // an eventfd, written once by Stop()
  const HandOver handOver_;
  std::mutex stopMutex_;  // serialises Stop()
  std::thread thread_;
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_HTTP_CONNECTION_ACCEPTOR_H_
