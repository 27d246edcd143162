/*
 * Tests SqliteDatabase through its public calls, on a private in-memory database and on files in a
 * temporary directory. The helpers either open a store and fail the test when opening fails, or
 * reach the file through a plain SQLite connection. That plain connection prepares a file as
 * another program would, or reads back its journal mode. The tests cover storing and finding links
 * both ways, refusing a taken code, what survives commit, rollback and reopening, what a read-only
 * connection refuses, and files that Open must reject with a message naming the cause.
 */
#include "service/store/sqlite/sqlite_database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "testsupport/files/temporary_directory.h"

namespace lumerin {
namespace {

using testsupport::TemporaryDirectory;

using ::testing::HasSubstr;

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
// void, so callers check for nullptr themselves.
std::unique_ptr<SqliteDatabase> OpenOrFail(const std::string& path, SqliteDatabase::Access access) {
  StatusOr<std::unique_ptr<SqliteDatabase>> database = SqliteDatabase::Open(path, access);
  EXPECT_TRUE(database.ok()) << database.status().message();
  return database.ok() ? std::move(database).value() : nullptr;
}

// Runs `sql` on the file directly, as another program would.
void RunSql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Reads the mode through a separate connection after the store has closed, so "wal" shows the mode
// is kept in the file itself; gives an empty string when the file cannot be opened.
std::string JournalMode(const std::string& path) {
  sqlite3* db = nullptr;
  std::string mode;
  if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
    sqlite3_exec(
        db, "PRAGMA journal_mode",
        [](void* out, int, char** values, char**) {
          *static_cast<std::string*>(out) = values[0];
          return 0;
        },
        &mode, nullptr);
  }
  sqlite3_close(db);
  return mode;
}

TEST(SqliteDatabase, StoresLinksAndFindsThemBothWays) {
  std::unique_ptr<SqliteDatabase> db = OpenOrFail(":memory:", SqliteDatabase::Access::kReadWrite);
  ASSERT_NE(db, nullptr);
  // Without Begin() each Insert commits on its own. The third insert hits the UNIQUE code, and
  // with extended result codes on, InsertAt answers false instead of an error.
  EXPECT_EQ(db->Insert("Ab3dE", "http://txt1?AA").value(), true);
  EXPECT_EQ(db->Insert("alias_1", "http://txt1?AA").value(), true);
  EXPECT_EQ(db->Insert("Ab3dE", "http://txt1?BB").value(), false)
      << "a taken code must not be overwritten";

  EXPECT_EQ(db->FindUrl("Ab3dE").value(), "http://txt1?AA");
  EXPECT_EQ(db->FindUrl("ab3de").value(), std::nullopt) << "codes are case-sensitive";

  EXPECT_EQ(db->FindCode("http://txt1?AA").value(), "Ab3dE")
      << "the first code of a URL is its code";
  EXPECT_EQ(db->FindCode("http://txt1?BB").value(), std::nullopt);

  EXPECT_EQ(db->CountLinks().value(), 2);
}

TEST(SqliteDatabase, KeepsCommittedLinksAcrossReopeningInWalMode) {
  TemporaryDirectory directory;
  const std::string path = directory.File("links.db");
  {
    std::unique_ptr<SqliteDatabase> db = OpenOrFail(path, SqliteDatabase::Access::kReadWrite);
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->Begin().ok());
    ASSERT_TRUE(db->Insert("Kept1", "http://txt1?01").ok());
    ASSERT_TRUE(db->Commit().ok());
    ASSERT_TRUE(db->Begin().ok());
    ASSERT_TRUE(db->Insert("Lost1", "http://txt1?02").ok());
    // Rollback ends the open transaction, so Lost1 must be missing after reopening while Kept1
    // remains.
    db->Rollback();
  }
  EXPECT_EQ(JournalMode(path), "wal");
  for (auto access : {SqliteDatabase::Access::kReadOnly, SqliteDatabase::Access::kReadWrite}) {
    std::unique_ptr<SqliteDatabase> db = OpenOrFail(path, access);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->FindUrl("Kept1").value(), "http://txt1?01");
    EXPECT_EQ(db->FindUrl("Lost1").value(), std::nullopt);
    EXPECT_EQ(db->FindCode("http://txt1?01").value(), "Kept1")
        << "the URL index survives reopening";
  }
}

TEST(SqliteDatabase, ReadOnlyConnectionStoresNothing) {
  TemporaryDirectory directory;
  const std::string path = directory.File("links.db");
  // This temporary connection creates the file and schema and is closed at the end of this
  // statement, before the read-only open.
  ASSERT_NE(OpenOrFail(path, SqliteDatabase::Access::kReadWrite), nullptr);
  std::unique_ptr<SqliteDatabase> db = OpenOrFail(path, SqliteDatabase::Access::kReadOnly);
  ASSERT_NE(db, nullptr);
  // Both fail because a read-only open prepares no insert or begin statement.
  EXPECT_FALSE(db->Insert("Ab3dE", "http://txt1?AA").ok());
  EXPECT_FALSE(db->Begin().ok());
}

TEST(SqliteDatabase, RefusesFilesItDoesNotKnow) {
  TemporaryDirectory directory;
  struct Case {
    const char* name;
    std::function<void(const std::string&)> prepare;
    SqliteDatabase::Access access;
    const char* message;
  };
  // A file whose only table sits at user_version 0 is refused, as version 0 must mean an empty
  // file; the last two cases only look for the path, which Failure() puts into its message.
  const std::vector<Case> cases = {
      {"newer schema version",
       [](const std::string& path) {
         // user_version 2 is above kSqliteSchemaVersion, so PrepareSchema refuses before looking
         // at any table.
         RunSql(path, "CREATE TABLE links(x); PRAGMA user_version = 2;");
       },
       SqliteDatabase::Access::kReadWrite, "schema version 2"},
      {"another program's database",
       [](const std::string& path) { RunSql(path, "CREATE TABLE things(x);"); },
       SqliteDatabase::Access::kReadWrite, "not a link database"},
      {"not a database at all",
       [](const std::string& path) { std::ofstream(path) << std::string(4096, 'x'); },
       SqliteDatabase::Access::kReadWrite, "links.db"},
      {"missing file, read-only", [](const std::string&) {}, SqliteDatabase::Access::kReadOnly,
       "links.db"},
  };
  for (const Case& c : cases) {
    // Each case gets its own file, and every name still ends in links.db, the substring the last
    // two cases expect.
    const std::string path = directory.File(std::string(c.name) + "-links.db");
    c.prepare(path);
    const StatusOr<std::unique_ptr<SqliteDatabase>> db = SqliteDatabase::Open(path, c.access);
    ASSERT_FALSE(db.ok()) << c.name;
    EXPECT_THAT(db.status().message(), HasSubstr(c.message)) << c.name;
  }
}

}  // namespace
}  // namespace lumerin
