/*
 * Builds a SQLite link store from three kinds of connection on one file: a batch writer on a
 * read-write connection with its deferred WAL sync, a checkpointer on a second read-write
 * connection, and a pool of read-only connections for lookups. The writer's connection reports its
 * commits to the checkpointer, which is therefore built before the writer and outlives it.
 */
#include "service/store/sqlite/sqlite_link_store.h"

namespace lumerin {

// Members are built in declaration order, so checkpointer_ already exists when HandOver lends it
// to the writer's connection.
SqliteLinkStore::SqliteLinkStore(std::unique_ptr<SqliteDatabase> database,
                                 std::unique_ptr<WalSync> walSync,
                                 std::unique_ptr<SqliteDatabase> checkpointConnection,
                                 const std::string& path, const FailureLog& failureLog)
    : checkpointer_(std::move(checkpointConnection), failureLog),
      writer_(HandOver(std::move(database), checkpointer_), std::move(walSync), failureLog),
      readers_([path] { return SqliteDatabase::Open(path, SqliteDatabase::Access::kReadOnly); }) {}

SqliteLinkStore::~SqliteLinkStore() { Close(); }

std::unique_ptr<SqliteDatabase> SqliteLinkStore::HandOver(std::unique_ptr<SqliteDatabase> database,
                                                          SqliteCheckpointer& checkpointer) {
  database->HandOverCheckpoints(
      [&checkpointer](int walPages) { return checkpointer.Committed(walPages); });
  return database;
}

StatusOr<std::unique_ptr<LinkStore>> SqliteLinkStore::Open(const std::string& path,
                                                           FailureLog failureLog) {
  StatusOr<std::unique_ptr<SqliteDatabase>> database =
      SqliteDatabase::Open(path, SqliteDatabase::Access::kReadWrite);
  if (!database.ok()) return database.status();
  // The WAL is synced beside the commits, on a thread of the writer's own.
  StatusOr<std::unique_ptr<WalSync>> walSync = (*database)->DeferWalSync();
  if (!walSync.ok()) return walSync.status();
  // Checkpoints run beside the commits, on a connection of their own.
  StatusOr<std::unique_ptr<SqliteDatabase>> checkpointConnection =
      SqliteDatabase::Open(path, SqliteDatabase::Access::kReadWrite);
  // A failure at any step returns its status, and whatever was opened before it is released by its
  // unique_ptr.
  if (!checkpointConnection.ok()) return checkpointConnection.status();
  return std::unique_ptr<LinkStore>(
      new SqliteLinkStore(std::move(database).value(), std::move(walSync).value(),
                          std::move(checkpointConnection).value(), path, failureLog));
}

void SqliteLinkStore::Submit(CreateRequest request, CreateDone done) {
  writer_.Submit(std::move(request), std::move(done));
}

StatusOr<std::optional<std::string>> SqliteLinkStore::FindUrl(std::string_view code) {
  StatusOr<std::unique_ptr<SqliteDatabase>> reader = readers_.Borrow();
  if (!reader.ok()) return reader.status();
  StatusOr<std::optional<std::string>> url = (*reader)->FindUrl(code);
  // The connection goes back to the pool even when the lookup failed; the lookup's own status is
  // returned.
  readers_.GiveBack(std::move(reader).value());
  return url;
}

void SqliteLinkStore::Close() {
  // The writer stops before the checkpointer it reports commits to, and its connection closes
  // after all the others.
  writer_.Stop();
  readers_.Close();
  checkpointer_.Stop();
  writer_.Close();
}

}  // namespace lumerin
