#include "service/store/sqlite/sqlite_wal_write_batching.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "testsupport/files/temporary_directory.h"

namespace lumerin {
namespace {

using testsupport::TemporaryDirectory;

// One connection in WAL mode with synchronous=NORMAL, as the service's
// writer runs, through the VFS `vfs` (null: the default one).
class Connection {
 public:
  Connection(const std::string& path, const char* vfs) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, flags, vfs), SQLITE_OK);
    EXPECT_EQ(Run("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                  "CREATE TABLE IF NOT EXISTS rows(body BLOB NOT NULL)"),
              SQLITE_OK);
  }
  ~Connection() { sqlite3_close_v2(db_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int Run(const std::string& sql) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  }

  // Commits `count` rows of 1,800 random bytes, about one page each.
  int CommitRows(int count) {
    std::string sql = "BEGIN;";
    for (int row = 0; row < count; ++row) sql += "INSERT INTO rows VALUES(randomblob(1800));";
    return Run(sql + "COMMIT;");
  }

  // True when SQLite's integrity check finds nothing wrong.
  bool IntegrityOk() {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db_, "PRAGMA integrity_check", -1, &statement, nullptr);
    const bool ok =
        sqlite3_step(statement) == SQLITE_ROW &&
        std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) == "ok";
    sqlite3_finalize(statement);
    return ok;
  }

  long long RowCount() {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db_, "SELECT count(*) FROM rows", -1, &statement, nullptr);
    const long long count =
        sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    return count;
  }

 private:
  sqlite3* db_ = nullptr;
};

// The write calls this process has made so far.
long long WriteCalls() {
  std::ifstream io("/proc/self/io");
  std::string name;
  long long value = 0;
  while (io >> name >> value) {
    if (name == "syscw:") return value;
  }
  return -1;
}

TEST(WalWriteBatching, IsRegistered) {
  ASSERT_NE(WalWriteBatchingVfs(), nullptr);
  EXPECT_NE(sqlite3_vfs_find(WalWriteBatchingVfs()), nullptr);
  EXPECT_NE(sqlite3_vfs_find(nullptr), sqlite3_vfs_find(WalWriteBatchingVfs()));
}

// What a crash would leave: a copy of the files taken right after each
// commit, while the writer is still open, must hold every committed row;
// and a reader through the default VFS must see them at once. Commits from
// one page to far more than one gathered write.
TEST(WalWriteBatching, EveryCommitIsInTheFileWhenItReturns) {
  TemporaryDirectory directory;
  const std::string path = directory.File("rows.db");
  Connection writer(path, WalWriteBatchingVfs());
  Connection reader(path, nullptr);
  long long committed = 0;
  for (const int rows : {1, 3, 40, 1, 150, 2}) {
    ASSERT_EQ(writer.CommitRows(rows), SQLITE_OK) << rows;
    committed += rows;
    EXPECT_EQ(reader.RowCount(), committed) << rows;

    TemporaryDirectory crashed;
    namespace fs = std::filesystem;
    fs::copy_file(path, crashed.File("rows.db"));
    fs::copy_file(path + "-wal", crashed.File("rows.db-wal"));
    Connection recovered(crashed.File("rows.db"), nullptr);
    EXPECT_EQ(recovered.RowCount(), committed) << rows;
  }
}

// A transaction larger than the connection's page cache spills pages into
// the WAL before its commit, reads them back and writes some of them again
// in place: the writes that do not continue the gathered ones, and the reads
// of gathered frames, must all see the file as SQLite wrote it.
TEST(WalWriteBatching, ATransactionThatSpillsItsCacheCommitsWhole) {
  TemporaryDirectory directory;
  const std::string path = directory.File("rows.db");
  Connection writer(path, WalWriteBatchingVfs());
  ASSERT_EQ(writer.Run("PRAGMA cache_size = 10; CREATE INDEX rows_by_body ON rows(body)"),
            SQLITE_OK);
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(writer.CommitRows(200), SQLITE_OK) << round;
    ASSERT_EQ(writer.Run("BEGIN; UPDATE rows SET body = randomblob(1800) WHERE rowid % 3 = 0;"
                         "DELETE FROM rows WHERE rowid % 7 = 0; ROLLBACK"),
              SQLITE_OK)
        << round;
  }
  Connection reader(path, nullptr);
  EXPECT_EQ(reader.RowCount(), 600);
  EXPECT_TRUE(reader.IntegrityOk());
}

TEST(WalWriteBatching, ACommitOfAFewPagesIsOneWriteCall) {
  TemporaryDirectory directory;
  Connection plain(directory.File("plain.db"), nullptr);
  Connection batching(directory.File("batching.db"), WalWriteBatchingVfs());
  ASSERT_EQ(plain.CommitRows(1), SQLITE_OK);
  ASSERT_EQ(batching.CommitRows(1), SQLITE_OK);

  const long long beforePlain = WriteCalls();
  ASSERT_EQ(plain.CommitRows(3), SQLITE_OK);
  const long long plainCalls = WriteCalls() - beforePlain;
  const long long beforeBatching = WriteCalls();
  ASSERT_EQ(batching.CommitRows(3), SQLITE_OK);
  const long long batchingCalls = WriteCalls() - beforeBatching;

  EXPECT_EQ(batchingCalls, 1);
  // Without it, two calls for every page: the fixture does what it should.
  EXPECT_GE(plainCalls, 6);
}

// Commits 5 rows, then 20 while the WAL may grow by only 8 KiB more (the
// largest file this process may write), then 20 more once it may grow
// again. True when the second commit failed and published nothing while
// the others succeeded.
bool CommitPastTheFileSizeLimit(const std::string& path) {
  Connection writer(path, WalWriteBatchingVfs());
  Connection reader(path, nullptr);
  const bool first = writer.CommitRows(5) == SQLITE_OK;
  struct stat log {};
  stat((path + "-wal").c_str(), &log);
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit unlimited{};
  getrlimit(RLIMIT_FSIZE, &unlimited);
  rlimit low = unlimited;
  low.rlim_cur = static_cast<rlim_t>(log.st_size) + 8192;
  setrlimit(RLIMIT_FSIZE, &low);
  const bool refused = writer.CommitRows(20) != SQLITE_OK;
  const bool unchanged = reader.RowCount() == 5;
  setrlimit(RLIMIT_FSIZE, &unlimited);
  const bool again = writer.CommitRows(20) == SQLITE_OK && reader.RowCount() == 25;
  return first && refused && unchanged && again;
}

// A gathered write the system refuses fails its commit, which then
// publishes nothing; once the disk takes writes again, so does the
// connection. In a child process, as the limit holds for the whole process.
TEST(WalWriteBatching, ARefusedWriteFailsTheCommitAndLosesNothingCommitted) {
  TemporaryDirectory directory;
  const std::string path = directory.File("rows.db");
  EXPECT_EXIT(std::exit(CommitPastTheFileSizeLimit(path) ? 0 : 1), ::testing::ExitedWithCode(0),
              "");
}

}  // namespace
}  // namespace lumerin
