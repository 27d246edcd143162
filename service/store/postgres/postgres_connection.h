// One connection to PostgreSQL through libpq, and the results it returns.
//
// A connection is used by one thread at a time. Statements run with text
// parameters and text results; a null parameter is SQL NULL. Errors come
// back as Status values that name what failed and PostgreSQL's reason,
// never the connection's password; IsLost() then says whether the
// connection itself has gone (the server restarted, the network broke), in
// which case the caller drops it and opens a new one.
#ifndef LUMERIN_SERVICE_STORE_POSTGRES_POSTGRES_CONNECTION_H_
#define LUMERIN_SERVICE_STORE_POSTGRES_POSTGRES_CONNECTION_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

struct pg_conn;
struct pg_result;

namespace lumerin {

// A statement's result rows, read as text.
class PostgresResult {
 public:
  explicit PostgresResult(pg_result* result);
  PostgresResult(PostgresResult&& other) noexcept;
  PostgresResult& operator=(PostgresResult&& other) noexcept;
  PostgresResult(const PostgresResult&) = delete;
  PostgresResult& operator=(const PostgresResult&) = delete;
  ~PostgresResult();

  [[nodiscard]] int rows() const;
  // The text of one field; empty for NULL.
  [[nodiscard]] std::string Text(int row, int column) const;

 private:
  pg_result* result_;
};

// How libpq is told where the database is, and how it is named in messages.
// The password, wherever it was given, stays out of every description.
class PostgresTarget {
 public:
  explicit PostgresTarget(std::string uri) : uri_(std::move(uri)) {}

  [[nodiscard]] const std::string& uri() const { return uri_; }

  // "PostgreSQL database NAME at HOST:PORT as USER", from what the URI says
  // (libpq's defaults where it says nothing); for a URI libpq cannot read,
  // its reason with the URI's secrets scrubbed.
  [[nodiscard]] std::string Describe() const;

 private:
  std::string uri_;
};

class PostgresConnection {
 public:
  // Connects to `target`, with synchronous_commit=on (a commit returns once
  // its WAL is flushed) and no notices; it sets nothing that needs more than
  // a plain role (LOGIN, owning its database), so the server's messages come
  // in the server's lc_messages. On failure says why, with the URI's secrets
  // scrubbed from libpq's reason (database_uri_secrets.h).
  [[nodiscard]] static StatusOr<std::unique_ptr<PostgresConnection>> Open(
      const PostgresTarget& target);

  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;
  ~PostgresConnection();

  // Runs `sql`, which takes no parameters (may hold several statements).
  [[nodiscard]] Status Execute(std::string_view sql);

  // Runs `sql`, one statement without parameters, and gives its rows.
  [[nodiscard]] StatusOr<PostgresResult> Query(std::string_view sql);

  // Prepares `sql` under `name` for Run().
  [[nodiscard]] Status Prepare(const std::string& name, const std::string& sql, int parameters);

  // Runs the prepared statement `name` with `parameters` (nullopt: NULL) and
  // gives its rows.
  [[nodiscard]] StatusOr<PostgresResult> Run(
      const std::string& name, const std::vector<std::optional<std::string>>& parameters);

  // True once the connection has broken; it is then of no further use.
  [[nodiscard]] bool IsLost() const;

  // The SQLSTATE of the last failed statement ("" when none or unknown),
  // e.g. "40P01" for a deadlock the server broke; statements that succeed
  // after it (the ROLLBACK of the failed transaction) leave it in place.
  [[nodiscard]] const std::string& lastErrorState() const { return lastErrorState_; }

 private:
  explicit PostgresConnection(pg_conn* connection) : connection_(connection) {}
  // The rows of `result`, or why `what` failed.
  StatusOr<PostgresResult> Check(pg_result* result, std::string_view what);

  pg_conn* connection_;
  std::string lastErrorState_;
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_POSTGRES_POSTGRES_CONNECTION_H_
