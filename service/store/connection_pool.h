// Idle connections to one database, shared by the threads that look codes
// up; every backend keeps its readers in one.
//
// A lookup borrows an idle connection, or opens a new one when none is idle,
// and gives it back afterwards; so there are never more connections than
// threads looking up at once, and a connection is used by one thread at a
// time. A connection the caller found broken is simply not given back.
#ifndef LUMERIN_SERVICE_STORE_CONNECTION_POOL_H_
#define LUMERIN_SERVICE_STORE_CONNECTION_POOL_H_

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/status.h"

namespace lumerin {

template <typename Connection>
class ConnectionPool {
 public:
  // Opens a new connection, or says why it cannot. Called by the borrowing
  // thread, outside the pool's lock; may be called on several threads at
  // once.
  using Opener = std::function<StatusOr<std::unique_ptr<Connection>>()>;

  explicit ConnectionPool(Opener open) : open_(std::move(open)) {}

  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // An idle connection, the one given back last; else a new one from the
  // opener, or the opener's failure. Thread-safe.
  [[nodiscard]] StatusOr<std::unique_ptr<Connection>> Borrow() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!idle_.empty()) {
        std::unique_ptr<Connection> connection = std::move(idle_.back());
        idle_.pop_back();
        return connection;
      }
    }
    return open_();
  }

  // Makes `connection` idle again, for the next Borrow(). Thread-safe.
  void GiveBack(std::unique_ptr<Connection> connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(std::move(connection));
  }

  // Closes the idle connections; those borrowed are closed when given back
  // after it only if Close() is called again. A later Borrow() opens anew.
  // Thread-safe.
  void Close() {
    std::vector<std::unique_ptr<Connection>> closing;
    std::lock_guard<std::mutex> lock(mutex_);
    closing.swap(idle_);
  }

 private:
  const Opener open_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;  // guarded by mutex_
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_CONNECTION_POOL_H_
