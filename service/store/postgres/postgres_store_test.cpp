// End-to-end tests of lumerin-linkd on PostgreSQL: several instances on one
// database, and the database failing under them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "service/store/postgres/postgres_connection.h"
#include "service/store/postgres/postgres_schema.h"
#include "testsupport/files/temporary_directory.h"
#include "testsupport/linkd/linkd_fixture.h"
#include "testsupport/postgres/test_postgres.h"

namespace lumerin {
namespace {

using testsupport::LinkdFixture;
using testsupport::TemporaryDirectory;
using testsupport::TestDatabase;
using testsupport::TestPostgres;

// Load tests send far more than the per-address limits allow.
std::vector<std::string> NoRateLimits() { return {"--request-rate", "0", "--miss-rate", "0"}; }

struct Reply {
  int status = 0;  // 0: no answer (connection refused or broken)
  std::string body;
};

// One client connection (kept alive) to one instance.
class Client {
 public:
  explicit Client(const std::string& host) : client_("http://" + host) {
    client_.set_connection_timeout(2, 0);
    client_.set_read_timeout(15, 0);
  }

  Reply Post(const std::string& path, const std::string& body) {
    const httplib::Result result =
        client_.Post(path.c_str(), body, "application/x-www-form-urlencoded");
    if (!result) return {};
    return {result->status, result->body};
  }

  Reply Get(const std::string& path) {
    const httplib::Result result = client_.Get(path.c_str());
    if (!result) return {};
    return {result->status, result->body};
  }

  // The code of a successful create answer, else "".
  std::string Create(const std::string& url, Reply* reply = nullptr) {
    Reply answer = Post("/create.php", "url=" + url + "&alias=&access_type=web");
    static const std::regex kShape(R"re(\{"tinyurl":"http:\\/\\/[^"]*\\/([0-9A-Za-z_]+)",.*)re");
    std::smatch match;
    std::string code;
    if (answer.status == 200 && std::regex_match(answer.body, match, kShape)) code = match[1];
    if (reply != nullptr) *reply = std::move(answer);
    return code;
  }

  // The long URL `code` stands for, or "" when the query was not answered 200.
  std::string Resolve(const std::string& code) {
    const Reply answer = Post("/query.php", "tinyurl=" + code);
    const std::size_t start = answer.body.find("\"longurl\":\"");
    if (answer.status != 200 || start == std::string::npos) return "";
    return answer.body.substr(start + 11, answer.body.size() - start - 13);
  }

 private:
  httplib::Client client_;
};

std::string SkipReason() { return TestPostgres::Unavailable(); }

TEST(PostgresStore, ThreeInstancesGiveOneCodePerUrlResolvableEverywhere) {
  if (const std::string why = SkipReason(); !why.empty()) GTEST_SKIP() << why;
  TestDatabase database;
  ASSERT_TRUE(database.Create()) << database.error();
  std::vector<std::unique_ptr<LinkdFixture>> instances;
  for (int i = 0; i < 3; ++i) {
    instances.push_back(std::make_unique<LinkdFixture>(NoRateLimits()));
    instances.back()->UseDatabase(database.uri());
    ASSERT_TRUE(instances.back()->Start()) << instances.back()->ServiceLog();
  }

  constexpr int kThreads = 8;
  constexpr int kUrls = 2000;
  std::mutex mutex;
  std::map<std::string, std::string> codeOfUrl;  // guarded by mutex
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<Client> clients;
      for (const auto& instance : instances) clients.emplace_back(instance->host());
      std::vector<int> order(kUrls);
      for (int i = 0; i < kUrls; ++i) order[i] = i;
      std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(t)));
      for (int n = 0; n < kUrls; ++n) {
        const std::string url = "http://txt1?" + std::to_string(order[n]) + "F00D";
        Reply reply;
        const std::string code = clients[(n + t) % clients.size()].Create(url, &reply);
        if (code.empty()) {
          ADD_FAILURE() << "create answered " << reply.status << " " << reply.body;
          ++failures;
          continue;
        }
        {
          std::lock_guard<std::mutex> lock(mutex);
          const auto [known, inserted] = codeOfUrl.emplace(url, code);
          if (!inserted && known->second != code) {
            ADD_FAILURE() << "one URL got two codes: " << known->second << " and " << code;
            ++failures;
          }
        }
        for (Client& client : clients) {
          if (client.Resolve(code) != url) {
            ADD_FAILURE() << "code " << code << " does not resolve at once everywhere";
            ++failures;
          }
        }
        if (failures.load() > 10) return;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(codeOfUrl.size(), static_cast<std::size_t>(kUrls));
  EXPECT_EQ(database.Query("SELECT count(*) FROM links"), std::to_string(kUrls));
  for (const auto& instance : instances) EXPECT_TRUE(instance->Stop()) << instance->ServiceLog();
}

// A replica that lags behind is stood in for by a second database that lacks
// the newest rows and holds one the primary lacks (to see it is asked).
TEST(PostgresStore, QueriesGoToTheReplicaAndFallBackToThePrimaryForFreshCodes) {
  if (const std::string why = SkipReason(); !why.empty()) GTEST_SKIP() << why;
  TestDatabase primary;
  ASSERT_TRUE(primary.Create()) << primary.error();
  auto replica = std::make_unique<TestDatabase>();
  ASSERT_TRUE(replica->Create()) << replica->error();
  {
    StatusOr<std::unique_ptr<PostgresConnection>> connection =
        PostgresConnection::Open(PostgresTarget(replica->uri()));
    ASSERT_TRUE(connection.ok());
    ASSERT_TRUE(MigratePostgresSchema(**connection).ok());
  }
  ASSERT_EQ(replica->Query("INSERT INTO links(code, url) VALUES ('OnReplica', 'http://txt1?R')"),
            "");
  std::vector<std::string> arguments = NoRateLimits();
  arguments.insert(arguments.end(), {"--read-db", replica->uri()});
  LinkdFixture linkd(arguments);
  linkd.UseDatabase(primary.uri());
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  Client client(linkd.host());

  EXPECT_EQ(client.Resolve("OnReplica"), "http://txt1?R");
  for (int i = 0; i < 20; ++i) {
    const std::string url = "http://txt1?FRE5H" + std::to_string(i);
    const std::string code = client.Create(url);
    ASSERT_FALSE(code.empty());
    EXPECT_EQ(client.Resolve(code), url);
  }
  EXPECT_EQ(client.Post("/query.php", "tinyurl=NoSuchCode").status, 404);

  // A replica that has gone leaves the primary to answer.
  const std::string code = client.Create("http://txt1?AFTER");
  replica.reset();
  EXPECT_EQ(client.Resolve(code), "http://txt1?AFTER");
  EXPECT_TRUE(linkd.Stop()) << linkd.ServiceLog();
}

// A server of the test's own, which it may crash without disturbing others.
class PrivatePostgres {
 public:
  PrivatePostgres() : started_(TestPostgres::StartPrivate(folder_)) {}
  PrivatePostgres(const PrivatePostgres&) = delete;
  PrivatePostgres& operator=(const PrivatePostgres&) = delete;
  // Stops the server before its folder is removed.
  ~PrivatePostgres() { TestPostgres::StopPrivate(folder_); }

  [[nodiscard]] bool started() const { return started_; }
  [[nodiscard]] const std::string& folder() const { return folder_; }

 private:
  TemporaryDirectory directory_{"lumerin-pg"};
  const std::string folder_ = directory_.path().string();
  bool started_ = false;
};

bool WaitForHealth(Client& client, int wanted, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (client.Get("/healthz").status == wanted) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(PostgresStore, AnswersUnavailableWhileTheDatabaseIsDownAndRecoversByItself) {
  if (const std::string why = SkipReason(); !why.empty()) GTEST_SKIP() << why;
  PrivatePostgres server;
  ASSERT_TRUE(server.started());
  TestDatabase database;
  ASSERT_TRUE(database.Create(server.folder())) << database.error();
  // The password from a file of its own must not reach the log, through
  // whatever the outage makes libpq say.
  const std::string password = TestPostgres::ServicePassword(server.folder());
  ASSERT_FALSE(password.empty());
  const std::string passwordFile = server.folder() + "/db-password";
  std::ofstream(passwordFile) << password << "\n";
  ASSERT_EQ(chmod(passwordFile.c_str(), 0600), 0);
  std::vector<std::string> arguments = NoRateLimits();
  arguments.insert(arguments.end(), {"--db-password-file", passwordFile});
  LinkdFixture linkd(arguments);
  linkd.UseDatabase(database.uri().substr(0, database.uri().find("&passfile=")));
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  Client client(linkd.host());
  const std::string before = client.Create("http://txt1?BEF0BE");
  ASSERT_FALSE(before.empty());

  ASSERT_TRUE(TestPostgres::Halt(server.folder()));
  EXPECT_TRUE(WaitForHealth(client, 503, std::chrono::seconds(5)));
  Reply refused;
  EXPECT_EQ(client.Create("http://txt1?D0A7", &refused), "");
  EXPECT_EQ(refused.status, 503);
  EXPECT_THAT(refused.body, ::testing::StartsWith(R"({"status":-1,"err_msg":")"));
  // A lookup that has to reach the database is refused; a link created
  // before is still answered, from the service's memory (links never change).
  const Reply query = client.Post("/query.php", "tinyurl=N0tS33n");
  EXPECT_EQ(query.status, 503) << query.body;
  EXPECT_THAT(query.body, ::testing::StartsWith(R"({"status":-1,"err_msg":")"));
  EXPECT_EQ(client.Post("/query.php", "tinyurl=" + before).status, 200);

  ASSERT_TRUE(TestPostgres::Resume(server.folder()));
  EXPECT_TRUE(WaitForHealth(client, 200, std::chrono::seconds(10))) << linkd.ServiceLog();
  EXPECT_EQ(client.Resolve(before), "http://txt1?BEF0BE");
  EXPECT_FALSE(client.Create("http://txt1?AF7E2").empty());
  EXPECT_TRUE(linkd.Stop()) << linkd.ServiceLog();
  EXPECT_THAT(linkd.ServiceLog(), ::testing::HasSubstr("connection lost"));
  EXPECT_THAT(linkd.ServiceLog(), ::testing::Not(::testing::HasSubstr(password)));
}

// Creates run from several threads while, round after round, the database
// restarts as after a crash or the instance is killed; every code that was
// answered must resolve afterwards, and every other answer must be an error.
TEST(PostgresStore, AnsweredCreatesSurviveDatabaseRestartsAndInstanceKills) {
  if (const std::string why = SkipReason(); !why.empty()) GTEST_SKIP() << why;
  PrivatePostgres server;
  ASSERT_TRUE(server.started());
  TestDatabase database;
  ASSERT_TRUE(database.Create(server.folder())) << database.error();
  LinkdFixture linkd(NoRateLimits());
  linkd.UseDatabase(database.uri());
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();

  constexpr int kThreads = 4;
  constexpr int kRounds = 40;  // 20 restarts of the database, 20 kills
  std::mutex mutex;
  std::string host = linkd.host();                            // guarded by mutex
  std::vector<std::pair<std::string, std::string>> answered;  // guarded by mutex
  std::atomic<bool> done{false};
  std::atomic<int> wrongAnswers{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; !done.load(); ++i) {
        std::string target;
        {
          std::lock_guard<std::mutex> lock(mutex);
          target = host;
        }
        Client client(target);
        const std::string url = "http://txt1?" + std::to_string(t) + "R" + std::to_string(i);
        Reply reply;
        const std::string code = client.Create(url, &reply);
        if (!code.empty()) {
          std::lock_guard<std::mutex> lock(mutex);
          answered.emplace_back(code, url);
        } else if (reply.status != 0 &&
                   (reply.status != 503 || !reply.body.starts_with(R"({"status":-1,)"))) {
          ++wrongAnswers;
        }
      }
    });
  }
  for (int round = 0; round < kRounds; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (round % 2 == 0) {
      ASSERT_TRUE(TestPostgres::RestartImmediately(server.folder()));
    } else {
      linkd.Kill();
      ASSERT_TRUE(linkd.Restart()) << linkd.ServiceLog();
      std::lock_guard<std::mutex> lock(mutex);
      host = linkd.host();
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  done.store(true);
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(wrongAnswers.load(), 0);
  Client client(linkd.host());
  ASSERT_TRUE(WaitForHealth(client, 200, std::chrono::seconds(10)));
  ASSERT_FALSE(answered.empty());
  int lost = 0;
  for (const auto& [code, url] : answered) {
    if (client.Resolve(code) != url) ++lost;
  }
  EXPECT_EQ(lost, 0) << "of " << answered.size() << " answered creates";
  EXPECT_TRUE(linkd.Stop()) << linkd.ServiceLog();
}

}  // namespace
}  // namespace lumerin
