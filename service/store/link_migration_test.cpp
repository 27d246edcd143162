#include "service/store/link_migration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "service/store/postgres/postgres_link_store.h"
#include "service/store/short_code.h"
#include "service/store/sqlite/sqlite_database.h"
#include "testsupport/files/temporary_directory.h"
#include "testsupport/postgres/test_postgres.h"

namespace lumerin {
namespace {

using testsupport::TemporaryDirectory;
using testsupport::TestDatabase;
using testsupport::TestPostgres;

// Code number `n` in 5 characters of the code alphabet.
std::string CodeNumber(std::int64_t n) {
  std::string code(5, '0');
  for (char& c : code) {
    c = kCodeAlphabet[static_cast<std::size_t>(n % 62)];
    n /= 62;
  }
  return code;
}

class LinkMigrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = TestPostgres::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(postgres_.Create()) << postgres_.error();
  }

  // A SQLite store of `links` links, the last of them a second code (an
  // alias) of the first URL.
  void FillSqlite(std::int64_t links) {
    std::unique_ptr<LinkDatabase> database;
    ASSERT_TRUE(LinkDatabase::Open(sqlitePath_, LinkDatabase::Access::kReadWrite, &database).ok());
    ASSERT_TRUE(database->Begin().ok());
    for (std::int64_t i = 0; i < links; ++i) {
      const std::string url = "http://txt1?" + std::to_string(i == links - 1 ? 0 : i) + "CAFE";
      bool inserted = false;
      ASSERT_TRUE(database->Insert(CodeNumber(i), url, &inserted).ok());
      ASSERT_TRUE(inserted);
    }
    ASSERT_TRUE(database->Commit().ok());
  }

  TemporaryDirectory directory_;
  const std::string sqlitePath_ = directory_.File("links.db");
  TestDatabase postgres_;
};

TEST_F(LinkMigrationTest, CopiesEveryLinkOnceVerifiesCleanAndKeepsFirstCodes) {
  constexpr std::int64_t kLinks = 100000;
  FillSqlite(kLinks);

  MigrationCounts first;
  int progressCalls = 0;
  ASSERT_TRUE(CopyLinks(
                  sqlitePath_, postgres_.uri(), kDefaultMigrationBatch,
                  [&](const MigrationCounts&) { ++progressCalls; }, &first)
                  .ok());
  EXPECT_EQ(first.read, kLinks);
  EXPECT_EQ(first.copied, kLinks);
  EXPECT_EQ(first.present + first.conflicts, 0);
  EXPECT_EQ(progressCalls, kLinks / kDefaultMigrationBatch);

  VerifyCounts verified;
  ASSERT_TRUE(VerifyLinks(sqlitePath_, postgres_.uri(), 5000, &verified).ok());
  EXPECT_EQ(verified.checked, kLinks);
  EXPECT_EQ(verified.missing + verified.different, 0);
  EXPECT_EQ(verified.postgresTotal, kLinks);

  MigrationCounts second;
  ASSERT_TRUE(CopyLinks(sqlitePath_, postgres_.uri(), 5000, nullptr, &second).ok());
  EXPECT_EQ(second.copied, 0);
  EXPECT_EQ(second.present, kLinks);

  // The service on PostgreSQL answers a copied URL with its first code.
  std::unique_ptr<LinkStore> store;
  ASSERT_TRUE(PostgresLinkStore::Open(postgres_.uri(), {}, nullptr, &store).ok());
  std::promise<CreateResult> result;
  store->Submit(CreateRequest{"http://txt1?0CAFE", ""},
                [&](CreateResult r) { result.set_value(std::move(r)); });
  EXPECT_EQ(result.get_future().get().code, CodeNumber(0));
}

TEST_F(LinkMigrationTest, CountsCodesHeldForOtherUrlsAndNeverOverwritesThem) {
  FillSqlite(10);
  {
    UrlKeySecret unused;
    std::unique_ptr<PostgresConnection> connection;
    ASSERT_TRUE(PostgresConnection::Open(PostgresTarget(postgres_.uri()), &connection).ok());
    ASSERT_TRUE(MigratePostgresSchema(*connection, &unused).ok());
  }
  ASSERT_EQ(postgres_.Query("INSERT INTO links(code, url) VALUES ('" + CodeNumber(3) +
                            "', 'http://txt1?OTHER')"),
            "");
  MigrationCounts counts;
  ASSERT_TRUE(CopyLinks(sqlitePath_, postgres_.uri(), 4, nullptr, &counts).ok());
  EXPECT_EQ(counts.copied, 9);
  EXPECT_EQ(counts.conflicts, 1);
  EXPECT_THAT(counts.conflictingCodes, ::testing::ElementsAre(CodeNumber(3)));
  EXPECT_EQ(postgres_.Query("SELECT url FROM links WHERE code = '" + CodeNumber(3) + "'"),
            "http://txt1?OTHER");
  VerifyCounts verified;
  ASSERT_TRUE(VerifyLinks(sqlitePath_, postgres_.uri(), 4, &verified).ok());
  EXPECT_EQ(verified.different, 1);
  EXPECT_EQ(verified.missing, 0);
}

}  // namespace
}  // namespace lumerin
