// Lookups on one PostgreSQL server (the primary or a standby), shared by
// the threads that answer queries.
//
// Connections come from a ConnectionPool (connection_pool.h): a lookup
// borrows an idle one (or opens one, with the lookup prepared) and gives it
// back unless it was lost. After a failed attempt to connect, new
// connections wait for ReconnectBackoff, and a lookup that finds no idle
// connection meanwhile fails at once.
#ifndef LUMERIN_SERVICE_STORE_POSTGRES_POSTGRES_READER_POOL_H_
#define LUMERIN_SERVICE_STORE_POSTGRES_POSTGRES_READER_POOL_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/status.h"
#include "service/store/connection_pool.h"
#include "service/store/postgres/postgres_connection.h"
#include "service/store/reconnect_backoff.h"

namespace lumerin {

class PostgresReaderPool {
 public:
  explicit PostgresReaderPool(PostgresTarget target);

  // The long URL stored under `code`, or nullopt. A connection found lost
  // (the server restarted since its last use) is replaced and the lookup
  // run again, once. Thread-safe.
  [[nodiscard]] StatusOr<std::optional<std::string>> FindUrl(std::string_view code);

  // Closes the idle connections. Thread-safe.
  void Close() { connections_.Close(); }

  [[nodiscard]] const PostgresTarget& target() const { return target_; }

 private:
  // A new connection with the lookup prepared, unless the back-off says wait.
  StatusOr<std::unique_ptr<PostgresConnection>> Connect();

  const PostgresTarget target_;
  ReconnectBackoff backoff_;
  ConnectionPool<PostgresConnection> connections_;
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_POSTGRES_POSTGRES_READER_POOL_H_
