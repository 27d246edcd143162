// End-to-end tests of /healthz when the database refuses writes: SQLite
// whose files were made immutable, PostgreSQL with INSERT revoked from the
// service's role or its sessions read-only. The instance answers 503 to /healthz while nothing can
// be stored, tells the log once when that begins and once when it ends, and becomes healthy again
// by itself. Also the PostgreSQL password taken from
// --db-password-file. The real binary on a free loopback port.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/files/temporary_directory.h"
#include "testsupport/linkd/linkd_fixture.h"
#include "testsupport/linkd/linkd_raw_client.h"
#include "testsupport/postgres/test_postgres.h"

namespace lumerin {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::LinkdFixture;
using testsupport::TemporaryDirectory;
using testsupport::TestDatabase;
using testsupport::TestPostgres;

Reply Send(const std::string& host, const std::string& request) {
  RawConnection connection(host, "127.0.0.1");
  if (!connection.Send(request)) return {};
  return connection.ReadReply();
}

int CreateStatus(const std::string& host, const std::string& url) {
  return Send(host, RawPostOf("/create.php", "", "url=" + url + "&alias=")).status;
}

int HealthStatus(const std::string& host) {
  return Send(host, "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").status;
}

// Waits up to 15 s for /healthz to answer `status`.
bool HealthBecomes(const std::string& host, int status) {
  for (int i = 0; i < 300; ++i) {
    if (HealthStatus(host) == status) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Sends `count` creates of new URLs, a few at once, as clients do; the
// statuses they got.
std::vector<int> CreateMany(const std::string& host, int count, const std::string& tag) {
  std::vector<int> statuses(static_cast<std::size_t>(count));
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([&, t] {
      for (int i = t; i < count; i += 4) {
        statuses[static_cast<std::size_t>(i)] =
            CreateStatus(host, "http://txt1?" + tag + std::to_string(i));
      }
    });
  }
  for (std::thread& sender : senders) sender.join();
  return statuses;
}

// The immutable attribute on files, which makes them read-only for root too;
// cleared again at the end, also when the test fails.
class Immutable {
 public:
  explicit Immutable(std::vector<std::string> paths) : paths_(std::move(paths)) {
    set_ = Run("+i");
  }
  ~Immutable() { Clear(); }
  void Clear() {
    if (set_) (void)Run("-i");
    set_ = false;
  }
  [[nodiscard]] bool set() const { return set_; }

 private:
  bool Run(const char* flag) const {
    std::string command = std::string("chattr ") + flag;
    for (const std::string& path : paths_) command += " '" + path + "'";
    command += " 2>/dev/null";
    return std::system(command.c_str()) == 0;
  }
  std::vector<std::string> paths_;
  bool set_ = false;
};

TEST(LinkdHealth, SqliteThatRefusesWritesIsUnhealthyUntilItTakesThemAgain) {
  LinkdFixture linkd;
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  ASSERT_EQ(CreateStatus(linkd.host(), "http://txt1?FIRST"), 200);
  const std::string database = linkd.databasePath();
  Immutable readOnly({database, database + "-wal"});
  if (!readOnly.set()) {
    GTEST_SKIP() << "chattr +i is not possible here (needs root and a file system that has it)";
  }
  ASSERT_EQ(HealthStatus(linkd.host()), 200) << "nothing has failed yet";
  for (const int status : CreateMany(linkd.host(), 60, "REFUSED")) EXPECT_EQ(status, 503);
  EXPECT_EQ(HealthStatus(linkd.host()), 503) << linkd.ServiceLog();
  EXPECT_EQ(Occurrences(linkd.ServiceLog(), "creates cannot be stored"), 1) << linkd.ServiceLog();
  EXPECT_THAT(linkd.ServiceLog(), HasSubstr("/healthz answers 503"));

  readOnly.Clear();
  EXPECT_EQ(CreateStatus(linkd.host(), "http://txt1?AGAIN"), 200);
  EXPECT_EQ(HealthStatus(linkd.host()), 200);
  ASSERT_TRUE(linkd.Stop()) << linkd.ServiceLog();
  EXPECT_EQ(Occurrences(linkd.ServiceLog(), "creates cannot be stored"), 1);
  EXPECT_EQ(Occurrences(linkd.ServiceLog(), "writes succeed again"), 1) << linkd.ServiceLog();
  EXPECT_EQ(linkd.StoredRecordCount(), 2);
}

TEST(LinkdHealth, PostgresWithInsertRevokedIsUnhealthyUntilItIsGrantedAgain) {
  if (const std::string why = TestPostgres::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  TestDatabase database;
  ASSERT_TRUE(database.Create()) << database.error();
  LinkdFixture linkd;
  linkd.UseDatabase(database.uri());
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  ASSERT_EQ(CreateStatus(linkd.host(), "http://txt1?FIRST"), 200);

  ASSERT_EQ(database.QueryAsAdmin("REVOKE INSERT ON links FROM lumerin"), "");
  // Taken out without a create being tried: the idle check finds it.
  EXPECT_TRUE(HealthBecomes(linkd.host(), 503)) << linkd.ServiceLog();
  for (const int status : CreateMany(linkd.host(), 60, "REFUSED")) EXPECT_EQ(status, 503);
  EXPECT_EQ(HealthStatus(linkd.host()), 503);
  EXPECT_EQ(Occurrences(linkd.ServiceLog(), "creates cannot be stored"), 1) << linkd.ServiceLog();
  EXPECT_THAT(linkd.ServiceLog(), HasSubstr("permission denied"));

  // Back in rotation by itself, with no create to show it the way.
  ASSERT_EQ(database.QueryAsAdmin("GRANT INSERT ON links TO lumerin"), "");
  EXPECT_TRUE(HealthBecomes(linkd.host(), 200)) << linkd.ServiceLog();
  EXPECT_EQ(CreateStatus(linkd.host(), "http://txt1?AGAIN"), 200);
  ASSERT_TRUE(linkd.Stop()) << linkd.ServiceLog();
  EXPECT_EQ(Occurrences(linkd.ServiceLog(), "creates cannot be stored"), 1) << linkd.ServiceLog();
  EXPECT_EQ(Occurrences(linkd.ServiceLog(), "writes succeed again"), 1) << linkd.ServiceLog();
  EXPECT_EQ(database.Query("SELECT count(*) FROM links"), "2");
}

TEST(LinkdHealth, ReadOnlyPostgresIsUnhealthyUntilItTakesWritesAgain) {
  if (const std::string why = TestPostgres::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  TestDatabase database;
  ASSERT_TRUE(database.Create()) << database.error();
  const std::size_t nameStart = database.uri().find("@/") + 2;
  const std::string name = database.uri().substr(nameStart, database.uri().find('?') - nameStart);
  LinkdFixture linkd;
  linkd.UseDatabase(database.uri());
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  ASSERT_EQ(CreateStatus(linkd.host(), "http://txt1?FIRST"), 200);
  // New sessions are read-only, as on a standby; the service's connections
  // are cut, so it opens such sessions.
  const std::string cut =
      "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
      "WHERE datname = '" +
      name + "' AND usename = 'lumerin'";
  ASSERT_EQ(database.QueryAsAdmin("ALTER ROLE lumerin IN DATABASE " + name +
                                  " SET default_transaction_read_only = on"),
            "");
  ASSERT_THAT(database.QueryAsAdmin(cut), Not(HasSubstr("ERROR")));
  // Found by the idle check once the writers are connected again.
  for (int i = 0; i < 300 && linkd.ServiceLog().find("read-only transaction") == std::string::npos;
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_THAT(linkd.ServiceLog(), HasSubstr("read-only transaction"));
  EXPECT_EQ(HealthStatus(linkd.host()), 503);
  for (const int status : CreateMany(linkd.host(), 20, "READONLY")) EXPECT_EQ(status, 503);
  EXPECT_EQ(HealthStatus(linkd.host()), 503);

  ASSERT_EQ(database.QueryAsAdmin("ALTER ROLE lumerin IN DATABASE " + name +
                                  " RESET default_transaction_read_only"),
            "");
  ASSERT_THAT(database.QueryAsAdmin(cut), Not(HasSubstr("ERROR")));
  EXPECT_TRUE(HealthBecomes(linkd.host(), 200)) << linkd.ServiceLog();
  EXPECT_EQ(CreateStatus(linkd.host(), "http://txt1?AGAIN"), 200);
  ASSERT_TRUE(linkd.Stop()) << linkd.ServiceLog();
  EXPECT_EQ(Occurrences(linkd.ServiceLog(), "the database refuses writes"), 1)
      << linkd.ServiceLog();
  EXPECT_EQ(database.Query("SELECT count(*) FROM links"), "2");
}

TEST(LinkdHealth, PostgresPasswordComesFromAPrivateFileAndStaysOutOfMessages) {
  if (const std::string why = TestPostgres::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  TestDatabase database;
  ASSERT_TRUE(database.Create()) << database.error();
  // The URI as an operator writes it: no password, no password file.
  const std::string uri = database.uri().substr(0, database.uri().find("&passfile="));
  const std::string password = TestPostgres::ServicePassword(TestPostgres::SharedFolder());
  ASSERT_FALSE(password.empty());
  TemporaryDirectory secrets;
  const std::string file = secrets.File("db-password");
  struct Case {
    const char* name;
    std::string content;
    std::filesystem::perms mode;
    bool starts;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"the right password", password + "\n", std::filesystem::perms(0600), true, ""},
      {"a wrong password", "Wr0ngS3cret\n", std::filesystem::perms(0600), false,
       "password authentication failed"},
      {"a file others can read", password + "\n", std::filesystem::perms(0644), false, "mode 0644"},
  };
  for (const Case& c : cases) {
    std::ofstream(file, std::ios::trunc) << c.content;
    std::filesystem::permissions(file, c.mode);
    LinkdFixture linkd({"--db-password-file", file});
    linkd.UseDatabase(uri);
    EXPECT_EQ(linkd.Start(), c.starts) << c.name << ": " << linkd.ServiceLog();
    if (c.starts) {
      EXPECT_EQ(CreateStatus(linkd.host(), "http://txt1?PASSWORD"), 200) << c.name;
      EXPECT_TRUE(linkd.Stop()) << c.name;
    } else {
      EXPECT_THAT(linkd.ServiceLog(), HasSubstr(c.reason)) << c.name;
    }
    EXPECT_THAT(linkd.ServiceLog(), Not(HasSubstr(password))) << c.name;
    EXPECT_THAT(linkd.ServiceLog(), Not(HasSubstr("Wr0ngS3cret"))) << c.name;
  }
}

}  // namespace
}  // namespace lumerin
