#include "service/store/postgres/postgres_schema.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "testsupport/postgres/test_postgres.h"

namespace lumerin {
namespace {

using testsupport::TestDatabase;
using testsupport::TestPostgres;

class PostgresSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = TestPostgres::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(database_.Create()) << database_.error();
  }

  StatusOr<UrlKeySecret> Migrate() const {
    StatusOr<std::unique_ptr<PostgresConnection>> connection =
        PostgresConnection::Open(PostgresTarget(database_.uri()));
    if (!connection.ok()) return connection.status();
    return MigratePostgresSchema(**connection);
  }

  TestDatabase database_;
};

TEST_F(PostgresSchemaTest, InstancesStartingAtOnceMigrateOnceAndShareTheUrlKey) {
  constexpr int kInstances = 6;
  std::vector<std::optional<StatusOr<UrlKeySecret>>> results(kInstances);
  std::vector<std::thread> threads;
  for (int i = 0; i < kInstances; ++i) {
    threads.emplace_back([&, i] { results[i].emplace(Migrate()); });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kInstances; ++i) {
    ASSERT_TRUE(results[i]->ok()) << results[i]->status().message();
    EXPECT_EQ(UrlKey(**results[i], "http://txt1?AB"), UrlKey(**results[0], "http://txt1?AB"));
  }
  EXPECT_EQ(database_.Query("SELECT string_agg(version::text, ',') FROM lumerin_schema_version"),
            "1");
  EXPECT_EQ(database_.Query("SELECT count(*) FROM lumerin_meta"), "1");
}

TEST_F(PostgresSchemaTest, RefusesANewerSchemaVersionAndChangesNothing) {
  ASSERT_TRUE(Migrate().ok());
  ASSERT_EQ(database_.Query("UPDATE lumerin_schema_version SET version = 2"), "");
  const StatusOr<UrlKeySecret> refused = Migrate();
  ASSERT_FALSE(refused.ok());
  EXPECT_THAT(refused.status().message(), ::testing::HasSubstr("schema version 2"));
  EXPECT_EQ(database_.Query("SELECT version FROM lumerin_schema_version"), "2");
}

TEST(PostgresUrlKey, IsAUuidOfTheUrlUnderTheSecret) {
  UrlKeySecret secret;
  secret.second[0] = 1;
  const std::string key = UrlKey(secret, "http://txt1?AB");
  EXPECT_THAT(key, ::testing::MatchesRegex("[0-9a-f]{32}"));
  EXPECT_EQ(UrlKey(secret, "http://txt1?AB"), key);
  EXPECT_NE(UrlKey(secret, "http://txt1?AC"), key);
  UrlKeySecret other = secret;
  other.first[0] = 1;
  EXPECT_NE(UrlKey(other, "http://txt1?AB"), key);
}

TEST(PostgresTarget, DescribesTheDatabaseWithoutThePassword) {
  const PostgresTarget target("postgresql://linkd:s3cret@db.example:5433/links?sslmode=require");
  EXPECT_EQ(target.Describe(), "PostgreSQL database links at db.example:5433 as linkd");
  const PostgresTarget keyword("postgresql:///links?host=/run/pg&password=s3cret");
  EXPECT_THAT(keyword.Describe(), ::testing::Not(::testing::HasSubstr("s3cret")));
  // libpq quotes the token it cannot decode, the password here; neither the
  // description nor the failure to connect may repeat it.
  const PostgresTarget unreadable("postgresql://lumerin:Zq9%zzS3cret@127.0.0.1:1/lumerin");
  EXPECT_THAT(unreadable.Describe(), ::testing::HasSubstr("unreadable URI"));
  EXPECT_THAT(unreadable.Describe(), ::testing::Not(::testing::HasSubstr("S3cret")));
  const Status refused = PostgresConnection::Open(unreadable).status();
  EXPECT_FALSE(refused.ok());
  EXPECT_THAT(refused.message(), ::testing::HasSubstr("****"));
  EXPECT_THAT(refused.message(), ::testing::Not(::testing::HasSubstr("S3cret")));
}

}  // namespace
}  // namespace lumerin
