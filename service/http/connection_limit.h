// How many connections the HTTP server holds, and which new ones it admits.
//
// The server admits every connection here before it hands it to
// libmicrohttpd, and gives the library a connection limit of its own that it
// can never reach. libmicrohttpd 0.9.75 (Debian 12) must not meet its own
// limit on a connection added from outside: on that path it returns with the
// worker's cleanup mutex still locked, and the worker then blocks for good
// the next time it takes that mutex, which also blocks the daemon's stop.
//
// Admission: at most `total` connections at once. The last `reserve` of
// them are kept for addresses that hold fewer than `lightClients`
// connections each, so that a few addresses filling the limit with idle
// connections cannot shut every other client out: such a flood holds
// `total - reserve`, and other clients share the rest.
//
// Connections are counted by socket descriptor from Admit() until
// Release(). A connection the library drops before it starts serving it
// (when it has no memory for it) is never released; its entry is replaced
// when the kernel gives its descriptor number to a new connection, which
// happens soon, as the kernel gives out the lowest free number.
//
// Thread-safe: Admit() on the accepting thread, Release() on the workers.
#ifndef LUMERIN_SERVICE_HTTP_CONNECTION_LIMIT_H_
#define LUMERIN_SERVICE_HTTP_CONNECTION_LIMIT_H_

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace lumerin {

class ConnectionLimit {
 public:
  struct Limits {
    unsigned total;         // connections at once
    unsigned reserve;       // of `total`, kept for light addresses
    unsigned lightClients;  // an address holding fewer connections is light
  };

  explicit ConnectionLimit(const Limits& limits) : limits_(limits) {}

  // Counts a new connection on socket `fd` from `client` (its address key);
  // false, with nothing counted, when the limits refuse it.
  [[nodiscard]] bool Admit(int fd, const std::string& client);

  // Forgets the connection on `fd`; call before `fd` is closed. A
  // descriptor not counted is ignored.
  void Release(int fd);

  // The connections counted.
  [[nodiscard]] std::size_t open() const;

 private:
  void ForgetLocked(int fd);

  const Limits limits_;
  mutable std::mutex mutex_;
  std::unordered_map<int, std::string> clientOf_;        // guarded by mutex_
  std::unordered_map<std::string, unsigned> perClient_;  // guarded by mutex_
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_HTTP_CONNECTION_LIMIT_H_
