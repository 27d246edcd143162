/*
 * Serves code lookups on one server from pooled connections, each with the lookup prepared.
 * Connect is the pool's factory, and it lets new connections through only when the back-off
 * allows.
 */
#include "service/store/postgres/postgres_reader_pool.h"

namespace lumerin {
namespace {

constexpr char kFindUrl[] = "find_url";

}  // namespace

PostgresReaderPool::PostgresReaderPool(PostgresTarget target)
    : target_(std::move(target)), connections_([this] { return Connect(); }) {}

StatusOr<std::unique_ptr<PostgresConnection>> PostgresReaderPool::Connect() {
  if (!backoff_.MayTry()) return Status::Error(target_.Describe() + " is unreachable; retrying");
  StatusOr<std::unique_ptr<PostgresConnection>> connection = PostgresConnection::Open(target_);
  Status status = connection.status();
  if (status.ok())
    status = (*connection)->Prepare(kFindUrl, "SELECT url FROM links WHERE code = $1", 1);
  if (!status.ok()) {
    backoff_.Failed();
    return status;
  }
  backoff_.Succeeded();
  return connection;
}

StatusOr<std::optional<std::string>> PostgresReaderPool::FindUrl(std::string_view code) {
  Status status;
  // At most two attempts. The second runs only when the first connection turned out lost; that
  // connection is not given back, so the next borrow takes another idle connection or opens a new
  // one. Any other error is returned at once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    StatusOr<std::unique_ptr<PostgresConnection>> connection = connections_.Borrow();
    if (!connection.ok()) return connection.status();
    StatusOr<PostgresResult> rows = (*connection)->Run(kFindUrl, {std::string(code)});
    const bool lost = (*connection)->IsLost();
    if (!lost) connections_.GiveBack(std::move(connection).value());
    if (rows.ok()) {
      return rows->rows() == 1 ? std::optional<std::string>(rows->Text(0, 0)) : std::nullopt;
    }
    status = rows.status();
    if (!lost) break;
  }
  return status;
}

}  // namespace lumerin
