// The store of short links: one SQLite connection and its prepared statements.
//
// The database holds one table of links (code, long URL, creation time),
// indexed by code and by a keyed hash of the URL (url_hash.h); a long URL
// may have several codes (its drawn code and aliases asked for
// later), and its first code is the one handed back when it is stored again.
// The schema carries a version number (PRAGMA user_version): version 0 is a
// new, empty file and gets the current schema; a version newer than
// kSqliteSchemaVersion is refused, so an older program never writes into a
// layout it does not know.
//
// Durability: a read-write connection runs in WAL mode with synchronous=FULL,
// so once Commit() has succeeded the transaction survives a crash of the
// process and a loss of power; unless its WAL syncs were taken over
// (DeferWalSync), after which a commit is durable once the WAL is synced.
//
// A connection is used by one thread at a time. Many read-only connections
// and one read-write connection may be open on one file at once. A
// read-write connection is only opened on a file it can write: a file or a
// folder this user may not write is refused at Open(), not found out at the
// first create.
#ifndef LUMERIN_SERVICE_STORE_SQLITE_SQLITE_DATABASE_H_
#define LUMERIN_SERVICE_STORE_SQLITE_SQLITE_DATABASE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/status.h"
#include "service/store/link_transfer.h"
#include "service/store/sqlite/sqlite_wal_sync.h"
#include "service/store/url_hash.h"

struct sqlite3;
struct sqlite3_stmt;

namespace lumerin {

// The schema version this program creates and understands.
inline constexpr int kSqliteSchemaVersion = 1;

// One stored link and its row id, which increases with the time of storing.
struct SqliteLinkRow {
  std::int64_t id = 0;
  StoredLink link;
};

class SqliteDatabase {
 public:
  enum class Access {
    kReadWrite,  // creates the file and schema if needed
    kReadOnly,   // the file must exist and carry the current schema
  };

  // Opens the database at `path` (":memory:" gives a private in-memory
  // database, for tests); on failure says why, naming `path`. With
  // kReadWrite, a file that can only be read (its mode, its folder's, or a
  // read-only mount) is a failure.
  [[nodiscard]] static StatusOr<std::unique_ptr<SqliteDatabase>> Open(const std::string& path,
                                                                      Access access);

  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;
  ~SqliteDatabase();

  // The long URL stored under `code`, or nullopt when there is none.
  [[nodiscard]] StatusOr<std::optional<std::string>> FindUrl(std::string_view code);

  // The keyed hash of `url` under this database's key, which FindCode and
  // Insert take so that a caller doing both hashes a long URL once.
  [[nodiscard]] std::int64_t HashOf(std::string_view url) const;

  // The first code stored for `url` (whose HashOf is `urlHash`), or
  // nullopt.
  [[nodiscard]] StatusOr<std::optional<std::string>> FindCode(std::string_view url,
                                                              std::int64_t urlHash);
  [[nodiscard]] StatusOr<std::optional<std::string>> FindCode(std::string_view url) {
    return FindCode(url, HashOf(url));
  }

  // Stores `url` (whose HashOf is `urlHash`) under `code`, created now,
  // unless `code` is taken: true when stored, false when taken. Read-write
  // connections only.
  [[nodiscard]] StatusOr<bool> Insert(std::string_view code, std::string_view url,
                                      std::int64_t urlHash);
  [[nodiscard]] StatusOr<bool> Insert(std::string_view code, std::string_view url) {
    return Insert(code, url, HashOf(url));
  }

  // The same for a link copied from another store, keeping its time of
  // creation.
  [[nodiscard]] StatusOr<bool> InsertCopy(const StoredLink& link);

  // The number of stored links.
  [[nodiscard]] StatusOr<std::int64_t> CountLinks();

  // The next at most `limit` links with an id above `afterId`, in the order
  // of their ids (empty after the last).
  [[nodiscard]] StatusOr<std::vector<SqliteLinkRow>> ReadLinks(std::int64_t afterId, int limit);

  // Succeeds while the file at the database's path is still the file this
  // connection opened; fails once it has been deleted, moved or replaced
  // (what is written then would be lost with the old file). Always
  // succeeds for an in-memory database. Unlike everything else, may be
  // called on any thread while another uses the connection.
  [[nodiscard]] Status CheckStillAtPath() const;

  // Takes the fsync out of this connection's commits: from now on Commit()
  // writes the transaction to the WAL (where readers see it, and where it
  // survives a crash of the process) but it survives a loss of power only
  // once the WalSync given back has synced the WAL after it. The sync may
  // run on another thread while this connection goes on committing. The
  // database stays consistent either way; only commits not yet synced can
  // be lost. For an in-memory database the WalSync does nothing. Read-write
  // connections only.
  [[nodiscard]] StatusOr<std::unique_ptr<WalSync>> DeferWalSync();

  // What a commit asks of its connection once it has handed its
  // checkpoints over (below).
  enum class WalCopy {
    kNone,
    // Copy what of the WAL is not yet in the database file, unless another
    // connection is copying at the moment.
    kRest,
    // The same, waiting up to the busy timeout for another connection's
    // copy to end first.
    kRestWaiting,
  };

  // Takes checkpoints away from this connection's commits: from now on no
  // commit copies the WAL into the database file (SQLite's automatic
  // checkpoint would, inside the commit, the whole WAL at once). Instead
  // `committed` is called on the committing thread after each commit, the
  // write lock released, with the WAL's length in pages, so that another
  // connection can checkpoint (CheckpointPassive) as it grows. This
  // connection then copies what its answer asks for, there and then: the
  // short catch-up after another connection copied the bulk, without which
  // a WAL written to without pause is never wholly copied and so never
  // starts again from its beginning; or, waiting, the copy that keeps the
  // WAL within a bound when the other connection falls behind. Read-write
  // connections only.
  void HandOverCheckpoints(std::function<WalCopy(int walPages)> committed);

  // What a checkpoint found: the WAL's length in pages and how much of it is
  // now in the database file; -1 both when another connection was
  // checkpointing at the moment, which is no failure.
  struct Checkpoint {
    int walPages = 0;
    int copiedPages = 0;
  };

  // Copies what it can of the WAL into the database file without waiting
  // for, or blocking, readers and the writer (a PASSIVE checkpoint).
  // Read-write connections only.
  [[nodiscard]] StatusOr<Checkpoint> CheckpointPassive();

  // Transactions of the read-write connection. Begin() takes the write lock
  // at once (BEGIN IMMEDIATE); Commit() is durable when it succeeds;
  // Rollback() ends any open transaction and never fails.
  [[nodiscard]] Status Begin();
  [[nodiscard]] Status Commit();
  void Rollback();

  // True when the last failure this connection reported means the database
  // refuses writes, which no retry fixes until someone acts: read-only,
  // permission denied (a write the system refuses: EPERM, EACCES, EROFS),
  // or a damaged file. False for what may pass (a full disk, a busy lock,
  // another I/O error). Ask right after the failure, before Rollback().
  [[nodiscard]] bool LastFailureRefusesWrites() const;

 private:
  SqliteDatabase(sqlite3* db, std::string path);
  Status Prepare(std::string_view sql, sqlite3_stmt** statement);
  StatusOr<bool> InsertAt(std::string_view code, std::string_view url, std::int64_t urlHash,
                          std::int64_t createdAt);
  Status Execute(std::string_view sql);
  Status PrepareSchema(Access access);
  // Fails when SQLite fell back to reading only, or a write cannot begin.
  Status CheckWritable();
  // Remembers which file the path names now.
  Status RememberFileIdentity();
  Status Failure(std::string_view what) const;
  // The key of a new database: drawn, then stored in table meta.
  Status StoreNewUrlHashKey();
  Status LoadUrlHashKey();

  sqlite3* db_;
  std::string path_;
  // errno as the last Failure() found it: SQLite does not keep the cause of
  // a failed write (sqlite3_system_errno stays 0), the C library does.
  mutable int failureErrno_ = 0;
  UrlHashKey urlHashKey_{};
  std::function<WalCopy(int)> committed_;  // see HandOverCheckpoints
  sqlite3_stmt* findUrl_ = nullptr;
  sqlite3_stmt* findCode_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* count_ = nullptr;
  sqlite3_stmt* readLinks_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  // The opened file's full name, and its device and inode; unset in memory.
  std::string fileName_;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> fileIdentity_;
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_SQLITE_SQLITE_DATABASE_H_
