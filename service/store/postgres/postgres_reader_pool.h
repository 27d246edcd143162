// Connections for lookups on one PostgreSQL server (the primary or a
// standby), shared by the threads that answer queries.
//
// A lookup borrows an idle connection (opening one when none is idle, with
// the lookup prepared) and gives it back unless it was lost; so there are
// never more connections than threads looking up at once. After a failed
// attempt to connect, new connections wait for ReconnectBackoff, and a
// lookup that finds no idle connection meanwhile fails at once.
#ifndef LUMERIN_SERVICE_STORE_POSTGRES_POSTGRES_READER_POOL_H_
#define LUMERIN_SERVICE_STORE_POSTGRES_POSTGRES_READER_POOL_H_

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "service/store/postgres/postgres_connection.h"
#include "service/store/reconnect_backoff.h"

namespace lumerin {

class PostgresReaderPool {
 public:
  explicit PostgresReaderPool(PostgresTarget target) : target_(std::move(target)) {}

  // Sets `*url` to the long URL stored under `code`, or to nullopt. A
  // connection found lost (the server restarted since its last use) is
  // replaced and the lookup run again, once. Thread-safe.
  [[nodiscard]] Status FindUrl(std::string_view code, std::optional<std::string>* url);

  // Closes the idle connections. Thread-safe.
  void Close();

  [[nodiscard]] const PostgresTarget& target() const { return target_; }

 private:
  Status Borrow(std::unique_ptr<PostgresConnection>* connection);
  void GiveBack(std::unique_ptr<PostgresConnection> connection);

  const PostgresTarget target_;
  ReconnectBackoff backoff_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<PostgresConnection>> idle_;  // guarded by mutex_
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_POSTGRES_POSTGRES_READER_POOL_H_
