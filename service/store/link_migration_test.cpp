#include "service/store/link_migration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string_view>

#include "service/store/open_link_store.h"
#include "service/store/postgres/postgres_connection.h"
#include "service/store/postgres/postgres_schema.h"
#include "service/store/sqlite/sqlite_database.h"
#include "testsupport/files/temporary_directory.h"
#include "testsupport/postgres/test_postgres.h"

namespace lumerin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using testsupport::TemporaryDirectory;
using testsupport::TestDatabase;
using testsupport::TestPostgres;

// Code number `n` in 5 characters of 0-9A-Za-z: every code of that form is
// moved, those drawn before codes left out upper case and look-alikes too.
std::string CodeNumber(std::int64_t n) {
  constexpr std::string_view kStoredForms =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string code(5, '0');
  for (char& c : code) {
    c = kStoredForms[static_cast<std::size_t>(n % 62)];
    n /= 62;
  }
  return code;
}

std::unique_ptr<LinkStore> OpenStore(const std::string& database) {
  StatusOr<std::unique_ptr<LinkStore>> store = OpenLinkStore(database, {}, nullptr);
  EXPECT_TRUE(store.ok()) << store.status().message();
  return store.ok() ? std::move(store).value() : nullptr;
}

CreateResult CreateAndWait(LinkStore& store, const std::string& url,
                           const std::string& alias = "") {
  std::promise<CreateResult> result;
  store.Submit(CreateRequest{url, alias}, [&](CreateResult r) { result.set_value(std::move(r)); });
  return result.get_future().get();
}

// Copies `from` into `to` through the factory, as the migrate command does.
StatusOr<MigrationCounts> Copy(const std::string& from, const std::string& to, int batch,
                               const MigrationProgress& progress = nullptr) {
  StatusOr<std::unique_ptr<LinkExport>> source = OpenLinkExport(from);
  if (!source.ok()) return source.status();
  StatusOr<std::unique_ptr<LinkImport>> target = OpenLinkImport(to);
  if (!target.ok()) return target.status();
  return CopyLinks(**source, **target, batch, progress);
}

StatusOr<VerifyCounts> Verify(const std::string& from, const std::string& to, int batch) {
  StatusOr<std::unique_ptr<LinkExport>> source = OpenLinkExport(from);
  if (!source.ok()) return source.status();
  StatusOr<std::unique_ptr<LinkImport>> target = OpenLinkImport(to);
  if (!target.ok()) return target.status();
  return VerifyLinks(**source, **target, batch);
}

// A SQLite file of `links` links, the last of them a second code (an alias)
// of the first URL.
void FillSqlite(const std::string& path, std::int64_t links) {
  StatusOr<std::unique_ptr<SqliteDatabase>> database =
      SqliteDatabase::Open(path, SqliteDatabase::Access::kReadWrite);
  ASSERT_TRUE(database.ok());
  ASSERT_TRUE((*database)->Begin().ok());
  for (std::int64_t i = 0; i < links; ++i) {
    const std::string url = "http://txt1?" + std::to_string(i == links - 1 ? 0 : i) + "CAFE";
    ASSERT_EQ((*database)->Insert(CodeNumber(i), url).value(), true);
  }
  ASSERT_TRUE((*database)->Commit().ok());
}

TEST(LinkMigration, CopiesSqliteIntoSqliteSkippingAndReportingRowsTheServiceWouldRefuse) {
  TemporaryDirectory directory;
  const std::string source = directory.File("source.db");
  const std::string target = directory.File("target.db");
  const std::string secretUrl = "http://txt1?s3cret text";  // a space: refused
  const struct {
    std::string code;
    std::string url;
    bool accepted;
  } rows[] = {
      {"Good1", "http://txt1?01", true},
      {"ab-cd", "http://txt1?02", false},            // "-" joins codes in lists
      {"abc", "http://txt1?03", false},              // too short
      {"Good2", secretUrl, false},                   // not storable
      {"Good3", "javascript:alert(1)", false},       // not a web address
      {"Good4", "https://example.org/a?b=c", true},  // an alias-like code of 5
      {std::string(33, 'x'), "http://txt1?05", false},
      {"Good_alias_6", "http://txt1?01", true},  // a further code of Good1's URL
      {"Good7", "http://txt1?" + std::string(4096, 'A'), false},
  };
  {
    StatusOr<std::unique_ptr<SqliteDatabase>> database =
        SqliteDatabase::Open(source, SqliteDatabase::Access::kReadWrite);
    ASSERT_TRUE(database.ok());
    for (const auto& row : rows) ASSERT_EQ((*database)->Insert(row.code, row.url).value(), true);
  }

  const StatusOr<MigrationCounts> counts = Copy(source, target, 2);
  ASSERT_TRUE(counts.ok()) << counts.status().message();
  EXPECT_EQ(counts->read, 9);
  EXPECT_EQ(counts->copied, 3);
  EXPECT_EQ(counts->skipped, 6);
  EXPECT_THAT(
      counts->skipReasons,
      ElementsAre(Pair("code is not 5 to 32 characters of 0-9A-Za-z_", 3),
                  Pair("url longer than 4096 bytes", 1),
                  Pair("url may hold only printable ASCII without space, \", \\, < and >", 1),
                  Pair("url must begin with http:// or https://", 1)));
  // Only well-formed codes are named; no reason repeats a URL.
  EXPECT_THAT(counts->skippedCodes, ElementsAre("Good2", "Good3", "Good7"));
  for (const auto& [reason, count] : counts->skipReasons) {
    EXPECT_THAT(reason, ::testing::Not(HasSubstr("s3cret"))) << reason;
  }

  const std::unique_ptr<LinkStore> store = OpenStore(target);
  ASSERT_NE(store, nullptr);
  for (const auto& row : rows) {
    const StatusOr<std::optional<std::string>> url = store->FindUrl(row.code);
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url->has_value(), row.accepted) << row.code;
  }
  EXPECT_EQ(CreateAndWait(*store, "http://txt1?01").code, "Good1");
  store->Close();

  const StatusOr<VerifyCounts> verified = Verify(source, target, 4);
  ASSERT_TRUE(verified.ok()) << verified.status().message();
  EXPECT_EQ(verified->checked, 3);
  EXPECT_EQ(verified->skipped, 6);
  EXPECT_EQ(verified->missing + verified->different, 0);
  EXPECT_EQ(verified->targetTotal, 3);
}

TEST(LinkMigration, ASourceThatCannotBeOpenedIsNamedAndNothingIsCreated) {
  TemporaryDirectory directory;
  const std::string missing = directory.File("missing.db");
  const StatusOr<std::unique_ptr<LinkExport>> source = OpenLinkExport(missing);
  ASSERT_FALSE(source.ok());
  EXPECT_THAT(source.status().message(), HasSubstr(missing));
  EXPECT_FALSE(std::filesystem::exists(missing));
}

class PostgresMigration : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = TestPostgres::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(postgres_.Create()) << postgres_.error();
  }

  TemporaryDirectory directory_;
  const std::string sqlitePath_ = directory_.File("links.db");
  TestDatabase postgres_;
};

TEST_F(PostgresMigration, CopiesSqliteIntoPostgresOnceVerifiesCleanAndKeepsFirstCodes) {
  constexpr std::int64_t kLinks = 100000;
  FillSqlite(sqlitePath_, kLinks);

  int progressCalls = 0;
  const StatusOr<MigrationCounts> first = Copy(sqlitePath_, postgres_.uri(), kDefaultMigrationBatch,
                                               [&](const MigrationCounts&) { ++progressCalls; });
  ASSERT_TRUE(first.ok()) << first.status().message();
  EXPECT_EQ(first->read, kLinks);
  EXPECT_EQ(first->copied, kLinks);
  EXPECT_EQ(first->present + first->conflicts + first->skipped, 0);
  EXPECT_EQ(progressCalls, kLinks / kDefaultMigrationBatch);

  const StatusOr<VerifyCounts> verified = Verify(sqlitePath_, postgres_.uri(), 5000);
  ASSERT_TRUE(verified.ok()) << verified.status().message();
  EXPECT_EQ(verified->checked, kLinks);
  EXPECT_EQ(verified->missing + verified->different, 0);
  EXPECT_EQ(verified->targetTotal, kLinks);

  const StatusOr<MigrationCounts> second = Copy(sqlitePath_, postgres_.uri(), 5000);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->copied, 0);
  EXPECT_EQ(second->present, kLinks);

  // The service on PostgreSQL answers a copied URL with its first code.
  const std::unique_ptr<LinkStore> store = OpenStore(postgres_.uri());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(CreateAndWait(*store, "http://txt1?0CAFE").code, CodeNumber(0));
}

TEST_F(PostgresMigration, CountsCodesHeldForOtherUrlsAndNeverOverwritesThem) {
  FillSqlite(sqlitePath_, 10);
  {
    StatusOr<std::unique_ptr<PostgresConnection>> connection =
        PostgresConnection::Open(PostgresTarget(postgres_.uri()));
    ASSERT_TRUE(connection.ok());
    ASSERT_TRUE(MigratePostgresSchema(**connection).ok());
  }
  ASSERT_EQ(postgres_.Query("INSERT INTO links(code, url) VALUES ('" + CodeNumber(3) +
                            "', 'http://txt1?OTHER')"),
            "");
  const StatusOr<MigrationCounts> counts = Copy(sqlitePath_, postgres_.uri(), 4);
  ASSERT_TRUE(counts.ok()) << counts.status().message();
  EXPECT_EQ(counts->copied, 9);
  EXPECT_EQ(counts->conflicts, 1);
  EXPECT_THAT(counts->conflictingCodes, ElementsAre(CodeNumber(3)));
  EXPECT_EQ(postgres_.Query("SELECT url FROM links WHERE code = '" + CodeNumber(3) + "'"),
            "http://txt1?OTHER");
  const StatusOr<VerifyCounts> verified = Verify(sqlitePath_, postgres_.uri(), 4);
  ASSERT_TRUE(verified.ok());
  EXPECT_EQ(verified->different, 1);
  EXPECT_EQ(verified->missing, 0);
}

// A backup of a running PostgreSQL store into a SQLite file: the service on
// the file answers every code, and every URL with the same first code.
TEST_F(PostgresMigration, BacksPostgresUpIntoASqliteFileWithFirstCodesAndAliases) {
  std::vector<std::pair<std::string, std::string>> links;  // code, URL
  {
    const std::unique_ptr<LinkStore> store = OpenStore(postgres_.uri());
    ASSERT_NE(store, nullptr);
    for (int i = 0; i < 30; ++i) {
      const std::string url = "http://txt1?B" + std::to_string(i);
      const CreateResult created = CreateAndWait(*store, url);
      ASSERT_EQ(created.outcome, CreateOutcome::kStored);
      links.emplace_back(created.code, url);
    }
    // Aliases stored after the URLs' drawn codes: further codes.
    for (int i = 0; i < 30; i += 3) {
      const std::string alias = "alias_" + std::to_string(i);
      ASSERT_EQ(CreateAndWait(*store, links[static_cast<std::size_t>(i)].second, alias).code,
                alias);
      links.emplace_back(alias, links[static_cast<std::size_t>(i)].second);
    }
    // A URL whose first code is an alias, its later create answered with it.
    ASSERT_EQ(CreateAndWait(*store, "http://txt1?FIRSTALIAS", "first_alias").code, "first_alias");
    links.emplace_back("first_alias", "http://txt1?FIRSTALIAS");
    // A row the service would never have stored, put there by hand.
    ASSERT_EQ(postgres_.Query("INSERT INTO links(code, url) VALUES ('bad-code', 'http://txt1?X')"),
              "");
    store->Close();
  }

  const StatusOr<MigrationCounts> counts = Copy(postgres_.uri(), sqlitePath_, 7);
  ASSERT_TRUE(counts.ok()) << counts.status().message();
  EXPECT_EQ(counts->copied, static_cast<std::int64_t>(links.size()));
  EXPECT_EQ(counts->skipped, 1);
  EXPECT_TRUE(counts->skippedCodes.empty());
  const StatusOr<VerifyCounts> verified = Verify(postgres_.uri(), sqlitePath_, 7);
  ASSERT_TRUE(verified.ok()) << verified.status().message();
  EXPECT_EQ(verified->missing + verified->different, 0);

  const std::unique_ptr<LinkStore> backup = OpenStore(sqlitePath_);
  ASSERT_NE(backup, nullptr);
  for (const auto& [code, url] : links) {
    const StatusOr<std::optional<std::string>> found = backup->FindUrl(code);
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(*found, url) << code;
  }
  for (int i = 0; i < 30; ++i) {
    const auto& [code, url] = links[static_cast<std::size_t>(i)];
    EXPECT_EQ(CreateAndWait(*backup, url).code, code);
  }
  EXPECT_EQ(CreateAndWait(*backup, "http://txt1?FIRSTALIAS").code, "first_alias");
}

}  // namespace
}  // namespace lumerin
