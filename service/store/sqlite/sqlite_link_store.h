// The SQLite backend: the link store in one file on one machine, the
// default.
//
// Creates go to one batch writer (sqlite_batch_writer.h), which syncs the
// write-ahead log (WAL) beside its commits; a checkpointer
// (sqlite_checkpointer.h) copies the WAL into the database file on a
// connection of its own; lookups borrow read-only connections from a pool
// (connection_pool.h). The files of this folder all say "sqlite_": the
// database and its schema (sqlite_database.h), the WAL's sync and write
// gathering (sqlite_wal_*.h), the copy in and out for migration
// (sqlite_link_transfer.h).
#ifndef LUMERIN_SERVICE_STORE_SQLITE_SQLITE_LINK_STORE_H_
#define LUMERIN_SERVICE_STORE_SQLITE_SQLITE_LINK_STORE_H_

#include <memory>
#include <string>

#include "service/store/connection_pool.h"
#include "service/store/link_store.h"
#include "service/store/sqlite/sqlite_batch_writer.h"
#include "service/store/sqlite/sqlite_checkpointer.h"
#include "service/store/sqlite/sqlite_database.h"

namespace lumerin {

class SqliteLinkStore final : public LinkStore {
 public:
  // Opens (or creates) the database at `path` for writing and starts the
  // writer. On failure says why, naming `path`.
  [[nodiscard]] static StatusOr<std::unique_ptr<LinkStore>> Open(const std::string& path,
                                                                 FailureLog failureLog);

  // Close()s.
  ~SqliteLinkStore() override;

  void Submit(CreateRequest request, CreateDone done) override;
  [[nodiscard]] StatusOr<std::optional<std::string>> FindUrl(std::string_view code) override;
  [[nodiscard]] bool healthy() const override { return writer_.healthy(); }
  void Stop() override { writer_.Stop(); }
  // Closes the readers and the checkpointer before the writer, so that the
  // writer's close is the last one and leaves the database as one file.
  void Close() override;

 private:
  SqliteLinkStore(std::unique_ptr<SqliteDatabase> database, std::unique_ptr<WalSync> walSync,
                  std::unique_ptr<SqliteDatabase> checkpointConnection, const std::string& path,
                  const FailureLog& failureLog);

  // `database` with its checkpoints handed over to `checkpointer`.
  static std::unique_ptr<SqliteDatabase> HandOver(std::unique_ptr<SqliteDatabase> database,
                                                  SqliteCheckpointer& checkpointer);

  SqliteCheckpointer checkpointer_;  // before the writer, whose commits tell it
  SqliteBatchWriter writer_;
  // Read-only connections; readers never wait for the writer (WAL mode).
  ConnectionPool<SqliteDatabase> readers_;
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_SQLITE_SQLITE_LINK_STORE_H_
