#include "service/store/sqlite/sqlite_database.h"

#include <sqlite3.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "service/store/sqlite/sqlite_wal_write_batching.h"

namespace lumerin {
namespace {

constexpr int kBusyTimeoutMs = 5000;

// links: one row per code; url_hash is SipHash24 of url under the key in
// meta, so a URL's codes are found without indexing the URL itself.
// meta: settings of the database; "url_hash_key" holds 16 random bytes.
constexpr std::string_view kCreateSchema =
    "CREATE TABLE links ("
    "  id INTEGER PRIMARY KEY,"
    "  code TEXT NOT NULL UNIQUE,"
    "  url TEXT NOT NULL,"
    "  url_hash INTEGER NOT NULL,"
    "  created_at INTEGER NOT NULL"
    ");"
    "CREATE INDEX links_by_url_hash ON links(url_hash);"
    "CREATE TABLE meta (name TEXT PRIMARY KEY, value BLOB NOT NULL);";

// Pages of cache of a reading connection (negative: KiB): keeps the indexes
// of a few million links in memory.
constexpr std::string_view kReaderCacheSize = "PRAGMA cache_size = -32768";

// A writing connection keeps a small cache (4 MiB): SQLite walks the whole
// cache of the committing connection at the end of some commits, so a commit
// costs less the smaller that cache is, and the few pages a commit needs
// beyond it come from the system's page cache. Why, and what it saves:
// docs/performance.md.
constexpr std::string_view kWriterCacheSize = "PRAGMA cache_size = -4096";

// The write-ahead log (WAL) file is cut back to this size whenever the WAL
// starts again from its beginning, so a burst of writes does not leave a large
// file behind for good.
constexpr std::string_view kWalFileLimit = "PRAGMA journal_size_limit = 16777216";

// Resets a statement and its bindings when a lookup leaves scope, so a
// statement never keeps a read transaction open between calls.
class StatementUse {
 public:
  explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;
  ~StatementUse() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }

  bool BindText(int index, std::string_view text) {
    return sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                             SQLITE_STATIC) == SQLITE_OK;
  }

  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_;
};

std::string ColumnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return std::string(text == nullptr ? "" : text,
                     static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// Copies what of the WAL is not yet in the database file (a PASSIVE
// checkpoint). SQLite never waits for another connection's checkpoint (it
// does not ask the busy handler), so with `waiting` the copy is tried again
// every millisecond for up to the busy timeout. A failure leaves the WAL to
// the next checkpoint.
void CopyWal(sqlite3* db, const char* schema, bool waiting) {
  int copied = sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  for (int waitedMs = 0; waiting && copied == SQLITE_BUSY && waitedMs < kBusyTimeoutMs;
       ++waitedMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    copied = sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
}

}  // namespace

SqliteDatabase::SqliteDatabase(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

SqliteDatabase::~SqliteDatabase() {
  Rollback();
  for (sqlite3_stmt* statement :
       {findUrl_, findCode_, insert_, count_, readLinks_, begin_, commit_}) {
    sqlite3_finalize(statement);
  }
  sqlite3_close_v2(db_);
}

Status SqliteDatabase::Failure(std::string_view what) const {
  failureErrno_ = errno;
  return Status::Error("database " + path_ + ": " + std::string(what) + ": " + sqlite3_errmsg(db_));
}

Status SqliteDatabase::Prepare(std::string_view sql, sqlite3_stmt** statement) {
  if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                         statement, nullptr) != SQLITE_OK) {
    return Failure("cannot prepare a statement");
  }
  return Status();
}

Status SqliteDatabase::Execute(std::string_view sql) {
  if (sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    return Failure("cannot run \"" + std::string(sql.substr(0, 40)) + "\"");
  }
  return Status();
}

StatusOr<std::unique_ptr<SqliteDatabase>> SqliteDatabase::Open(const std::string& path,
                                                               Access access) {
  const int flags = SQLITE_OPEN_NOMUTEX |
                    (access == Access::kReadWrite ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                                  : SQLITE_OPEN_READONLY);
  // Only a writing connection has WAL writes to gather.
  const char* vfs = access == Access::kReadWrite ? WalWriteBatchingVfs() : nullptr;
  sqlite3* db = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &db, flags, vfs);
  // The wrapper owns the handle from here on, also when opening failed.
  std::unique_ptr<SqliteDatabase> wrapper(new SqliteDatabase(db, path));
  if (db == nullptr) return Status::Error("database " + path + ": out of memory");
  if (opened != SQLITE_OK) return wrapper->Failure("cannot open");
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  if (access == Access::kReadWrite) {
    if (Status status = wrapper->CheckWritable(); !status.ok()) return status;
  }
  if (Status status = wrapper->PrepareSchema(access); !status.ok()) return status;
  if (Status status = wrapper->RememberFileIdentity(); !status.ok()) return status;
  if (Status status = wrapper->Prepare("SELECT url FROM links WHERE code = ?1", &wrapper->findUrl_);
      !status.ok()) {
    return status;
  }
  if (Status status = wrapper->Prepare(
          "SELECT code FROM links WHERE url_hash = ?1 AND url = ?2 ORDER BY id LIMIT 1",
          &wrapper->findCode_);
      !status.ok()) {
    return status;
  }
  if (Status status = wrapper->Prepare("SELECT count(*) FROM links", &wrapper->count_);
      !status.ok()) {
    return status;
  }
  if (Status status = wrapper->Prepare(
          "SELECT id, code, url, created_at FROM links WHERE id > ?1 ORDER BY id LIMIT ?2",
          &wrapper->readLinks_);
      !status.ok()) {
    return status;
  }
  if (access == Access::kReadWrite) {
    for (auto [sql, statement] : {
             std::pair{"INSERT INTO links(code, url, url_hash, created_at) "
                       "VALUES(?1, ?2, ?3, ?4)",
                       &wrapper->insert_},
             std::pair{"BEGIN IMMEDIATE", &wrapper->begin_},
             std::pair{"COMMIT", &wrapper->commit_},
         }) {
      if (Status status = wrapper->Prepare(sql, statement); !status.ok()) return status;
    }
  }
  return wrapper;
}

Status SqliteDatabase::CheckWritable() {
  // SQLite opens a file it may not write read-only instead of failing; the
  // folder matters too, as the -wal and -shm files are created beside the
  // database.
  const bool readOnly = sqlite3_db_readonly(db_, "main") == 1;
  const int began = readOnly
                        ? SQLITE_READONLY
                        : sqlite3_exec(db_, "BEGIN IMMEDIATE; CREATE TABLE lumerin_write_probe(x);",
                                       nullptr, nullptr, nullptr);
  const std::string detail = readOnly ? "" : std::string(": ") + sqlite3_errmsg(db_);
  Rollback();
  if (began == SQLITE_OK) return Status();
  const std::string file = sqlite3_db_filename(db_, "main");
  const std::string folder = file.substr(0, file.rfind('/') + 1);
  std::string reason = "cannot be written";
  if (::access(file.c_str(), W_OK) != 0) {
    reason = "is read-only for this user";
  } else if (!folder.empty() && ::access(folder.c_str(), W_OK) != 0) {
    reason = "is in a folder this user cannot write (the -wal and -shm files go there)";
  }
  return Status::Error("database " + path_ + " " + reason + detail +
                       "; the service needs to write it");
}

Status SqliteDatabase::RememberFileIdentity() {
  const char* file = sqlite3_db_filename(db_, "main");
  if (file == nullptr || *file == '\0') return Status();  // in memory
  struct stat info {};
  if (::stat(file, &info) != 0) {
    return Status::Error("database " + path_ + ": cannot stat: " + std::strerror(errno));
  }
  fileName_ = file;
  fileIdentity_.emplace(static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino));
  return Status();
}

Status SqliteDatabase::CheckStillAtPath() const {
  if (!fileIdentity_.has_value()) return Status();
  struct stat info {};
  if (::stat(fileName_.c_str(), &info) == 0 &&
      std::pair<std::uint64_t, std::uint64_t>(info.st_dev, info.st_ino) == *fileIdentity_) {
    return Status();
  }
  return Status::Error("database " + path_ +
                       ": the open file is no longer at its path (deleted, moved or replaced)");
}

StatusOr<std::unique_ptr<WalSync>> SqliteDatabase::DeferWalSync() {
  if (!fileIdentity_.has_value()) return WalSync::None();
  // The WAL exists: opening the database in WAL mode created it.
  const char* file = sqlite3_db_filename(db_, "main");
  StatusOr<std::unique_ptr<WalSync>> opened = WalSync::Open(sqlite3_filename_wal(file));
  if (!opened.ok()) return opened.status();
  // NORMAL: in WAL mode the commit no longer syncs the WAL, the database
  // stays consistent, and checkpoints still sync the WAL before copying it.
  if (Status status = Execute("PRAGMA synchronous=NORMAL"); !status.ok()) return status;
  return opened;
}

Status SqliteDatabase::PrepareSchema(Access access) {
  if (Status status = Execute(access == Access::kReadWrite ? kWriterCacheSize : kReaderCacheSize);
      !status.ok()) {
    return status;
  }
  if (access == Access::kReadWrite) {
    // journal_mode answers with the mode in force; an in-memory database
    // stays "memory", every file must end up in WAL mode.
    sqlite3_stmt* mode = nullptr;
    if (Status status = Prepare("PRAGMA journal_mode=WAL", &mode); !status.ok()) return status;
    const bool stepped = sqlite3_step(mode) == SQLITE_ROW;
    const std::string modeName = stepped ? ColumnText(mode, 0) : "";
    sqlite3_finalize(mode);
    if (!stepped) return Failure("cannot switch to WAL mode");
    if (modeName != "wal" && modeName != "memory") {
      return Status::Error("database " + path_ + ": journal mode " + modeName + " instead of wal");
    }
    if (Status status = Execute("PRAGMA synchronous=FULL"); !status.ok()) return status;
    if (Status status = Execute(kWalFileLimit); !status.ok()) return status;
    if (Status status = Execute("BEGIN IMMEDIATE"); !status.ok()) return status;
  } else {
    if (Status status = Execute("BEGIN"); !status.ok()) return status;
  }

  sqlite3_stmt* version = nullptr;
  if (Status status = Prepare("PRAGMA user_version", &version); !status.ok()) {
    Rollback();
    return status;
  }
  const bool stepped = sqlite3_step(version) == SQLITE_ROW;
  const int schemaVersion = stepped ? sqlite3_column_int(version, 0) : -1;
  sqlite3_finalize(version);
  if (!stepped) {
    Status status = Failure("cannot read the schema version");
    Rollback();
    return status;
  }
  if (schemaVersion > kSqliteSchemaVersion) {
    Rollback();
    return Status::Error("database " + path_ + " has schema version " +
                         std::to_string(schemaVersion) + "; this program knows versions up to " +
                         std::to_string(kSqliteSchemaVersion) + " and will not touch it");
  }
  if (schemaVersion == kSqliteSchemaVersion) {
    Status status = LoadUrlHashKey();
    if (status.ok()) status = Execute("COMMIT");
    if (!status.ok()) Rollback();
    return status;
  }
  if (access == Access::kReadOnly) {
    Rollback();
    return Status::Error("database " + path_ + " holds no links table (schema version " +
                         std::to_string(schemaVersion) + ")");
  }

  // Version 0: the file must be empty, not some other program's database.
  sqlite3_stmt* tables = nullptr;
  if (Status status = Prepare("SELECT count(*) FROM sqlite_schema", &tables); !status.ok()) {
    Rollback();
    return status;
  }
  const bool counted = sqlite3_step(tables) == SQLITE_ROW;
  const int tableCount = counted ? sqlite3_column_int(tables, 0) : -1;
  sqlite3_finalize(tables);
  if (tableCount != 0) {
    Rollback();
    return Status::Error("database " + path_ +
                         " is not empty but has no schema version; not a link database");
  }
  Status status = Execute(kCreateSchema);
  if (status.ok()) status = StoreNewUrlHashKey();
  if (status.ok()) status = Execute("PRAGMA user_version = 1");
  if (status.ok()) status = Execute("COMMIT");
  if (!status.ok()) Rollback();
  static_assert(kSqliteSchemaVersion == 1, "write the migration to the new schema version");
  return status;
}

Status SqliteDatabase::StoreNewUrlHashKey() {
  std::size_t filled = 0;
  while (filled < urlHashKey_.size()) {
    const ssize_t got = getrandom(urlHashKey_.data() + filled, urlHashKey_.size() - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Status::Error(std::string("getrandom failed: ") + std::strerror(errno));
    filled += static_cast<std::size_t>(got);
  }
  sqlite3_stmt* store = nullptr;
  if (Status status = Prepare("INSERT INTO meta(name, value) VALUES('url_hash_key', ?1)", &store);
      !status.ok()) {
    return status;
  }
  const bool stored =
      sqlite3_bind_blob(store, 1, urlHashKey_.data(), static_cast<int>(urlHashKey_.size()),
                        SQLITE_STATIC) == SQLITE_OK &&
      sqlite3_step(store) == SQLITE_DONE;
  sqlite3_finalize(store);
  return stored ? Status() : Failure("cannot store the url hash key");
}

Status SqliteDatabase::LoadUrlHashKey() {
  sqlite3_stmt* load = nullptr;
  if (Status status = Prepare("SELECT value FROM meta WHERE name = 'url_hash_key'", &load);
      !status.ok()) {
    return status;
  }
  const bool found = sqlite3_step(load) == SQLITE_ROW &&
                     sqlite3_column_bytes(load, 0) == static_cast<int>(urlHashKey_.size());
  if (found) std::memcpy(urlHashKey_.data(), sqlite3_column_blob(load, 0), urlHashKey_.size());
  sqlite3_finalize(load);
  return found ? Status() : Failure("no valid url hash key in table meta");
}

StatusOr<std::optional<std::string>> SqliteDatabase::FindUrl(std::string_view code) {
  StatementUse use(findUrl_);
  if (!use.BindText(1, code)) return Failure("cannot bind a code");
  const int stepped = sqlite3_step(findUrl_);
  if (stepped == SQLITE_ROW) return std::optional<std::string>(ColumnText(findUrl_, 0));
  if (stepped != SQLITE_DONE) return Failure("cannot look up a code");
  return std::optional<std::string>();
}

StatusOr<std::optional<std::string>> SqliteDatabase::FindCode(std::string_view url,
                                                              std::int64_t urlHash) {
  StatementUse use(findCode_);
  if (sqlite3_bind_int64(findCode_, 1, urlHash) != SQLITE_OK || !use.BindText(2, url)) {
    return Failure("cannot bind a url");
  }
  const int stepped = sqlite3_step(findCode_);
  if (stepped == SQLITE_ROW) return std::optional<std::string>(ColumnText(findCode_, 0));
  if (stepped != SQLITE_DONE) return Failure("cannot look up a url");
  return std::optional<std::string>();
}

StatusOr<bool> SqliteDatabase::Insert(std::string_view code, std::string_view url,
                                      std::int64_t urlHash) {
  return InsertAt(code, url, urlHash, static_cast<std::int64_t>(std::time(nullptr)));
}

StatusOr<bool> SqliteDatabase::InsertCopy(const StoredLink& link) {
  return InsertAt(link.code, link.url, HashOf(link.url), link.createdAt);
}

StatusOr<bool> SqliteDatabase::InsertAt(std::string_view code, std::string_view url,
                                        std::int64_t urlHash, std::int64_t createdAt) {
  if (insert_ == nullptr) return Status::Error("database " + path_ + " is open read-only");
  StatementUse use(insert_);
  if (!use.BindText(1, code) || !use.BindText(2, url) ||
      sqlite3_bind_int64(insert_, 3, urlHash) != SQLITE_OK ||
      sqlite3_bind_int64(insert_, 4, createdAt) != SQLITE_OK) {
    return Failure("cannot bind a link");
  }
  const int stepped = sqlite3_step(insert_);
  // Only a taken code is an expected refusal; every other failure, also
  // another constraint, is an error.
  if (stepped != SQLITE_DONE && stepped != SQLITE_CONSTRAINT_UNIQUE) {
    return Failure("cannot store a link");
  }
  return stepped == SQLITE_DONE;
}

std::int64_t SqliteDatabase::HashOf(std::string_view url) const {
  return static_cast<std::int64_t>(SipHash24(urlHashKey_, url));
}

void SqliteDatabase::HandOverCheckpoints(std::function<WalCopy(int walPages)> committed) {
  committed_ = std::move(committed);
  // A commit hook of the WAL replaces SQLite's automatic checkpoint (which
  // is itself such a hook); the pragma says so for anyone reading settings.
  sqlite3_wal_autocheckpoint(db_, 0);
  sqlite3_wal_hook(
      db_,
      [](void* self, sqlite3* db, const char* schema, int walPages) {
        const WalCopy copy = static_cast<SqliteDatabase*>(self)->committed_(walPages);
        if (copy != WalCopy::kNone) CopyWal(db, schema, copy == WalCopy::kRestWaiting);
        return SQLITE_OK;
      },
      this);
}

StatusOr<SqliteDatabase::Checkpoint> SqliteDatabase::CheckpointPassive() {
  if (insert_ == nullptr) return Status::Error("database " + path_ + " is open read-only");
  Checkpoint checkpoint;
  const int result = sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE,
                                               &checkpoint.walPages, &checkpoint.copiedPages);
  // Busy: another connection is checkpointing (or starting the WAL again).
  if (result == SQLITE_BUSY) return Checkpoint{-1, -1};
  if (result != SQLITE_OK) return Failure("cannot checkpoint");
  return checkpoint;
}

StatusOr<std::int64_t> SqliteDatabase::CountLinks() {
  StatementUse use(count_);
  if (sqlite3_step(count_) != SQLITE_ROW) return Failure("cannot count links");
  return static_cast<std::int64_t>(sqlite3_column_int64(count_, 0));
}

StatusOr<std::vector<SqliteLinkRow>> SqliteDatabase::ReadLinks(std::int64_t afterId, int limit) {
  StatementUse use(readLinks_);
  std::vector<SqliteLinkRow> links;
  if (sqlite3_bind_int64(readLinks_, 1, afterId) != SQLITE_OK ||
      sqlite3_bind_int(readLinks_, 2, limit) != SQLITE_OK) {
    return Failure("cannot bind a range of links");
  }
  int stepped = SQLITE_ROW;
  while ((stepped = sqlite3_step(readLinks_)) == SQLITE_ROW) {
    links.push_back(SqliteLinkRow{sqlite3_column_int64(readLinks_, 0),
                                  StoredLink{ColumnText(readLinks_, 1), ColumnText(readLinks_, 2),
                                             sqlite3_column_int64(readLinks_, 3)}});
  }
  if (stepped != SQLITE_DONE) return Failure("cannot read links");
  return links;
}

Status SqliteDatabase::Begin() {
  if (begin_ == nullptr) return Status::Error("database " + path_ + " is open read-only");
  StatementUse use(begin_);
  if (sqlite3_step(begin_) != SQLITE_DONE) return Failure("cannot begin a transaction");
  return Status();
}

Status SqliteDatabase::Commit() {
  if (commit_ == nullptr) return Status::Error("database " + path_ + " is open read-only");
  StatementUse use(commit_);
  if (sqlite3_step(commit_) != SQLITE_DONE) return Failure("cannot commit");
  return Status();
}

void SqliteDatabase::Rollback() {
  if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

bool SqliteDatabase::LastFailureRefusesWrites() const {
  switch (sqlite3_extended_errcode(db_) & 0xFF) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return true;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
      return failureErrno_ == EPERM || failureErrno_ == EACCES || failureErrno_ == EROFS;
    default:
      return false;
  }
}

}  // namespace lumerin
