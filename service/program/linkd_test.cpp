// End-to-end tests of lumerin-linkd: the real binary on a free loopback port
// with a temporary database, driven over HTTP. The suite Linkd runs against
// each store: a SQLite file, and a database of its own on the test
// PostgreSQL.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <csignal>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/linkd/linkd_fixture.h"
#include "testsupport/linkd/linkd_raw_client.h"
#include "testsupport/postgres/test_postgres.h"

namespace lumerin {
namespace {

using testsupport::LinkdFixture;
using testsupport::TestDatabase;
using testsupport::TestPostgres;

using ::testing::HasSubstr;
using ::testing::Not;

// The store a parameterized Linkd test runs against.
enum class Backend { kSqlite, kPostgres };

// Gives each instantiation a readable suffix, such as
// Stores/Linkd.AnswersCreateAndQueryByteForByte/Sqlite.
std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::kSqlite ? "Sqlite" : "Postgres";
}

// Each test gets a freshly started service. For PostgreSQL it first gets a database of its own;
// SQLite uses the fixture's default file.
class Linkd : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::kPostgres) {
      // A skip in SetUp also skips the test body. TearDown then finds no running service.
      if (const std::string why = TestPostgres::Unavailable(); !why.empty()) GTEST_SKIP() << why;
      ASSERT_TRUE(database_.Create()) << database_.error();
      // Must come before Start, which reads the chosen store.
      linkd_.UseDatabase(database_.uri());
    }
    ASSERT_TRUE(linkd_.Start()) << linkd_.ServiceLog();
  }

  // Every test ends with a clean stop: exit status 0, so also no sanitizer
  // report from the service.
  void TearDown() override {
    // Tests that stop the service themselves, or were skipped before Start, are not stopped a
    // second time.
    if (linkd_.running()) {
      EXPECT_TRUE(linkd_.Stop()) << linkd_.ServiceLog();
    }
  }

  // Any method other than "GET" is sent as a form POST. A failed connection or timeout gives a
  // default Reply; otherwise the third member is left empty.
  static Reply Send(const std::string& host, const std::string& method, const std::string& path,
                    const std::string& body) {
    httplib::Client client("http://" + host);
    client.set_read_timeout(10, 0);
    const httplib::Result result =
        method == "GET" ? client.Get(path.c_str())
                        : client.Post(path.c_str(), body, "application/x-www-form-urlencoded");
    if (!result) return {};
    return {result->status, result->body, {}};
  }

  Reply Post(const std::string& path, const std::string& body) const {
    return Send(linkd_.host(), "POST", path, body);
  }

  // Stores `url` and returns its code, or "" when the answer is not a
  // successful create answer.
  std::string Create(const std::string& url) const {
    const Reply reply = Post("/create.php", "url=" + url + "&alias=&access_type=web");
    const std::regex shape(R"re(\{"tinyurl":"http:\\/\\/[^"]*\\/([0-9A-Za-z_]+)","status":0,.*)re");
    std::smatch match;
    if (reply.status != 200 || !std::regex_match(reply.body, match, shape)) return "";
    return match[1];
  }

  // The exact bytes of a create answer: keys in this order, slashes written as \/. The url is
  // inserted unescaped, so this only fits URLs with nothing JSON must escape.
  std::string CreateAnswer(const std::string& code, const std::string& url) const {
    return R"({"tinyurl":"http:\/\/)" + linkd_.host() + R"(\/)" + code +
           R"(","status":0,"longurl":")" + url + R"(","err_msg":""})";
  }

  // The query answer puts status first and has no err_msg, unlike the create answer.
  std::string QueryAnswer(const std::string& code, const std::string& url) const {
    return R"({"status":0,"tinyurl":"http:\/\/)" + linkd_.host() + R"(\/)" + code +
           R"(","longurl":")" + url + R"("})";
  }

  // Members are destroyed in reverse order, so the service is stopped before its database goes
  // away.
  TestDatabase database_;  // outlives linkd_
  LinkdFixture linkd_;
};

INSTANTIATE_TEST_SUITE_P(Stores, Linkd, ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         BackendName);

TEST_P(Linkd, AnswersCreateAndQueryByteForByte) {
  const std::string url = "http://txt1?0A1B2C3D";
  const Reply created = Post("/create.php", "url=" + url + "&alias=&access_type=web");
  ASSERT_EQ(created.status, 200) << created.body;
  // A second create of the same URL must return the code from the first answer; the single stored
  // record checked at the end confirms no duplicate was made.
  const std::string code = Create(url);
  // Five characters a person can read out: no upper case, no 0 o 1 i l.
  ASSERT_THAT(code, ::testing::MatchesRegex("[2-9a-hjkmnp-z]{5}"));
  EXPECT_EQ(created.body, CreateAnswer(code, url));

  const std::string expected = QueryAnswer(code, url);
  // The full short link, the bare code and a link on another host must all resolve, so only the
  // last path segment matters.
  for (const std::string& shortLink :
       {linkd_.ShortLinkPrefix() + code, code, "http://elsewhere.example/" + code}) {
    const Reply found = Post("/query.php", "tinyurl=" + shortLink + "&access_type=web");
    EXPECT_EQ(found.status, 200) << shortLink;
    EXPECT_EQ(found.body, expected) << shortLink;
  }
  EXPECT_EQ(linkd_.StoredRecordCount(), 1);
}

// Eight threads create the same long URL at once. Every one must get the same code, and only one
// record may be stored.
TEST_P(Linkd, ConcurrentCreatesOfOneUrlGiveOneCode) {
  const std::string url = "http://txt1?" + std::string(1800, 'A');
  std::vector<std::string> codes(8);
  std::vector<std::thread> threads;
  for (std::string& code : codes) {
    threads.emplace_back([&] { code = Create(url); });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_FALSE(codes[0].empty());
  EXPECT_THAT(codes, ::testing::Each(codes[0]));
  EXPECT_EQ(linkd_.StoredRecordCount(), 1);
}

// 8 threads × 40 creates gives 320 distinct URLs (t*1000+i never collides because i < 40). The
// service is then killed rather than stopped, and every code that was answered must still resolve
// after the restart.
TEST_P(Linkd, AnsweredCreatesSurviveKill) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 40;
  std::vector<std::vector<std::string>> codes(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        codes[t].push_back(Create("http://txt1?" + std::to_string(t * 1000 + i)));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  linkd_.Kill();
  ASSERT_TRUE(linkd_.Restart()) << linkd_.ServiceLog();
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kPerThread; ++i) {
      const std::string& code = codes[t][i];
      ASSERT_FALSE(code.empty());
      const Reply found = Post("/query.php", "tinyurl=" + code + "&access_type=web");
      EXPECT_EQ(found.body, QueryAnswer(code, "http://txt1?" + std::to_string(t * 1000 + i)));
    }
  }
  EXPECT_EQ(linkd_.StoredRecordCount(), kThreads * kPerThread);
}

TEST_P(Linkd, RefusesBadRequestsAndGoesOnServing) {
  ASSERT_EQ(Post("/create.php", "url=http://txt1?01&alias=taken_alias&access_type=web").status,
            200);
  // A fixed seed makes the noise the same bytes on every run.
  std::mt19937 random(20240601);
  std::string noise(2000, '\0');
  for (char& c : noise) c = static_cast<char>(random());

  struct Case {
    const char* name;
    const char* method;
    const char* path;
    std::string body;
    int status;
  };
  // Arithmetic examples: the "5000-byte url" is 12 + 4988 = 5000 characters, inside a 5004-byte
  // body. "abcd" is refused for its length. "healthz" is refused, while "Healthz" is accepted in a
  // later test because codes are case-sensitive.
  const std::vector<Case> cases = {
      {"no url", "POST", "/create.php", "alias=&access_type=web", 400},
      {"empty body", "POST", "/create.php", "", 400},
      {"non-http url", "POST", "/create.php", "url=ftp://host/x&alias=&access_type=web", 400},
      {"quote in url", "POST", "/create.php", "url=http://txt1?A\"B&alias=&access_type=web", 400},
      {"encoded space in url", "POST", "/create.php", "url=http://txt1?A+B&alias=", 400},
      {"raw space in url", "POST", "/create.php", "url=http://txt1?A B&alias=", 400},
      {"5000-byte url", "POST", "/create.php", "url=http://txt1?" + std::string(4988, 'A'), 400},
      {"url given twice", "POST", "/create.php", "url=http://a&url=http://b", 400},
      {"malformed alias", "POST", "/create.php", "url=http://txt1?02&alias=a-b-c", 400},
      {"short alias", "POST", "/create.php", "url=http://txt1?02&alias=abcd", 400},
      {"alias taken", "POST", "/create.php", "url=http://txt1?02&alias=taken_alias", 409},
      // GET /healthz and /assets/ are the service's own: codes there could
      // never open their restore page.
      {"alias of the health check", "POST", "/create.php", "url=http://txt1?02&alias=healthz", 400},
      {"alias of the assets", "POST", "/create.php", "url=http://txt1?02&alias=assets", 400},
      {"random bytes as a form", "POST", "/create.php", noise, 400},
      {"random bytes as a query", "POST", "/query.php", noise, 400},
      {"no tinyurl", "POST", "/query.php", "access_type=web", 400},
      {"tinyurl that is not a code", "POST", "/query.php", "tinyurl=http://h/Ab3-dE", 400},
      {"tinyurl with a path", "POST", "/query.php", "tinyurl=http://h/a/Ab3dE", 400},
      {"unknown code", "POST", "/query.php", "tinyurl=Zz9Zz9Zz9", 404},
      {"GET create", "GET", "/create.php", "", 405},
      {"GET query", "GET", "/query.php", "", 405},
      {"unknown path", "POST", "/shorten.php", "url=http://txt1?03", 404},
      {"a path that is no code", "GET", "/a/b", "", 404},
  };
  for (const Case& c : cases) {
    const Reply reply = Send(linkd_.host(), c.method, c.path, c.body);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
    ExpectErrorShape(reply, c.name);
  }
  // Only the taken_alias record seeded at the start may exist.
  EXPECT_EQ(linkd_.StoredRecordCount(), 1) << "no refused create stored anything";

  // After all the refusals, the service must still create and resolve both generated codes and
  // aliases.
  const std::string code = Create("http://txt1?04");
  ASSERT_FALSE(code.empty());
  EXPECT_EQ(Post("/query.php", "tinyurl=" + code).body, QueryAnswer(code, "http://txt1?04"));
  EXPECT_EQ(Post("/query.php", "tinyurl=taken_alias").body,
            QueryAnswer("taken_alias", "http://txt1?01"));
}

// Codes of every form stored so far stay what they were: mixed case and
// look-alikes as drawn before, and aliases of up to 32 characters, found byte
// for byte after a restart; and the health check stays the health check.
TEST_P(Linkd, KeepsFindingCodesOfEveryEarlierForm) {
  // These include upper case and look-alike characters that generated codes no longer use, plus an
  // alias of 32 characters. All are stored as explicit aliases so they can be checked across a
  // restart.
  const std::vector<std::string> earlier = {"PYll9", "TDi1O", "Y0zJc", "Healthz",
                                            "a_32_character_alias_0123456789X"};
  for (std::size_t i = 0; i < earlier.size(); ++i) {
    const std::string url = "http://txt1?E" + std::to_string(i);
    const Reply created = Post("/create.php", "url=" + url + "&alias=" + earlier[i]);
    ASSERT_EQ(created.status, 200) << earlier[i] << ": " << created.body;
    EXPECT_EQ(created.body, CreateAnswer(earlier[i], url));
  }
  ASSERT_TRUE(linkd_.Restart()) << linkd_.ServiceLog();
  for (std::size_t i = 0; i < earlier.size(); ++i) {
    EXPECT_EQ(Post("/query.php", "tinyurl=" + linkd_.ShortLinkPrefix() + earlier[i]).body,
              QueryAnswer(earlier[i], "http://txt1?E" + std::to_string(i)));
  }
  // Case differs by one letter from the stored code PYll9, so a 404 shows lookups are
  // case-sensitive.
  EXPECT_EQ(Post("/query.php", "tinyurl=pyll9").status, 404) << "codes stay case-sensitive";
  const Reply health = Send(linkd_.host(), "GET", "/healthz", "");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "ok\n");
  EXPECT_EQ(linkd_.StoredRecordCount(), static_cast<std::int64_t>(earlier.size()));
}

TEST_P(Linkd, AnswersOversizedBodies413WithoutReadingThem) {
  {
    // What libcurl does for larger bodies: ask before sending.
    RawConnection connection(linkd_.host());
    // The announced body is 1 << 20 = 1,048,576 bytes. The service must answer 413 instead of 100
    // Continue.
    ASSERT_TRUE(connection.Send(RawPost("/create.php", "Expect: 100-continue\r\n", 1 << 20)));
    const Reply reply = connection.ReadReply();
    EXPECT_EQ(reply.status, 413);
    ExpectErrorShape(reply, "expect");
  }
  {
    // Headers first, the 1 MiB body never sent: the answer must not wait for it.
    RawConnection connection(linkd_.host());
    // Only 16 body bytes follow headers that announce 1 MiB. The 413 has to come without waiting
    // for the rest.
    ASSERT_TRUE(connection.Send(RawPost("/create.php", "", 1 << 20) + "url=http://txt1?"));
    const Reply reply = connection.ReadReply();
    EXPECT_EQ(reply.status, 413);
    ExpectErrorShape(reply, "no expect");
  }
  {
    RawConnection connection(linkd_.host());
    // The body is 16 + 1800 + 7 = 1823 bytes. Below the limit, Expect must still lead to a normal
    // create; an interim 100 is skipped.
    const std::string body = "url=http://txt1?" + std::string(1800, 'C') + "&alias=";
    ASSERT_TRUE(connection.Send(RawPost("/create.php", "Expect: 100-continue\r\n", body.size())));
    ASSERT_TRUE(connection.Send(body));
    Reply reply = connection.ReadReply();
    if (reply.status == 100) reply = connection.ReadReply();
    EXPECT_EQ(reply.status, 200) << reply.body;
  }
  EXPECT_EQ(Send(linkd_.host(), "GET", "/healthz", "").status, 200);
}

TEST_P(Linkd, AcceptsHeadersOf8KiBAndRefusesHugeOnes) {
  const std::string body = "url=http://txt1?0A&alias=";
  {
    RawConnection connection(linkd_.host());
    // 8192 bytes of padding plus the rest of the headers must still be accepted.
    ASSERT_TRUE(connection.Send(
        RawPost("/create.php", "X-Pad: " + std::string(8 * 1024, 'p') + "\r\n", body.size()) +
        body));
    EXPECT_EQ(connection.ReadReply().status, 200);
  }
  {
    RawConnection connection(linkd_.host());
    ASSERT_TRUE(connection.Send(
        RawPost("/create.php", "X-Pad: " + std::string(64 * 1024, 'p') + "\r\n", body.size()) +
        body));
    const Reply reply = connection.ReadReply();
    EXPECT_GE(reply.status, 400);
  }
  EXPECT_FALSE(Create("http://txt1?0B").empty());
}

TEST_P(Linkd, ServesOthersWhileSlowClientsTrickleAndDropsTheSlowOnes) {
  // Clients that send a byte now and then are never idle; the service must
  // answer others meanwhile and close the slow ones once their request is
  // overdue (10 s).
  std::vector<std::unique_ptr<RawConnection>> slow;
  // 200 connections each start a request with "P". Every second, each one is fed the next
  // character of "OST /create.php ...", so together they spell a valid request that never
  // finishes.
  for (int i = 0; i < 200; ++i) {
    slow.push_back(std::make_unique<RawConnection>(linkd_.host()));
    ASSERT_TRUE(slow.back()->Send("P"));
  }
  const std::string request = "OST /create.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: 1";
  std::size_t dropped = 0;
  // The loop runs for at most 14 seconds, enough to pass the 10 s limit, and ends early once every
  // slow connection's send fails. dropped is recounted each round, so it reflects only the latest
  // round.
  for (std::size_t second = 0; second < 14 && dropped < slow.size(); ++second) {
    EXPECT_FALSE(Create("http://txt1?" + std::to_string(second)).empty()) << second;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    dropped = 0;
    for (auto& connection : slow) {
      if (!connection->Send(request.substr(second % request.size(), 1))) ++dropped;
    }
  }
  EXPECT_EQ(dropped, slow.size());
}

TEST_P(Linkd, WritesThePublicHostIntoShortLinks) {
  // A second instance, separate from linkd_, whose short links must name the given public host
  // instead of its listen address.
  LinkdFixture published({"--public-host", "short.example:8080"});
  ASSERT_TRUE(published.Start()) << published.ServiceLog();
  const Reply created = Send(published.host(), "POST", "/create.php", "url=http://txt1?AB");
  EXPECT_THAT(created.body,
              ::testing::MatchesRegex(
                  R"re(\{"tinyurl":"http:\\/\\/short\.example:8080\\/[0-9A-Za-z]{5}",.*)re"));
}

TEST_P(Linkd, StopsCleanlyOnSigintAndSigtermKeepingLinks) {
  const std::string code = Create("http://txt1?5A");
  ASSERT_FALSE(code.empty());
  // SIGINT is sent directly. Stop then only has to collect the exit, and the log must name SIGINT.
  // The later Stop on a running service is expected to log SIGTERM. ServiceLog accumulates across
  // restarts.
  ASSERT_EQ(kill(linkd_.pid(), SIGINT), 0);
  EXPECT_TRUE(linkd_.Stop());
  EXPECT_THAT(linkd_.ServiceLog(), HasSubstr("stopping on SIGINT"));
  ASSERT_TRUE(linkd_.Restart()) << linkd_.ServiceLog();
  EXPECT_EQ(Post("/query.php", "tinyurl=" + code).body, QueryAnswer(code, "http://txt1?5A"));
  EXPECT_TRUE(linkd_.Stop());
  EXPECT_THAT(linkd_.ServiceLog(), HasSubstr("stopping on SIGTERM"));
  EXPECT_THAT(linkd_.ServiceLog(), HasSubstr("stopped"));
  EXPECT_EQ(linkd_.StoredRecordCount(), 1);
}

// Four requests must give four access lines. Each line shows the method, path and status, but
// never URLs, codes or the query string of the refused GET.
TEST_P(Linkd, LogsOneLinePerRequestWithoutRecordContent) {
  EXPECT_EQ(linkd_.RequestCount(), 0);
  const std::string code = Create("http://txt1?C0FFEE");
  ASSERT_FALSE(code.empty());
  Post("/query.php", "tinyurl=" + code);
  Post("/query.php", "tinyurl=nothing_here");
  Send(linkd_.host(), "GET", "/create.php?url=http://txt1?BADC0DE", "");
  EXPECT_EQ(linkd_.RequestCount(), 4);
  const std::string log = linkd_.ServiceLog();
  EXPECT_THAT(log, HasSubstr("access POST /create.php 200 "));
  EXPECT_THAT(log, HasSubstr("access POST /query.php 404 "));
  EXPECT_THAT(log, HasSubstr("access GET /create.php 405 "));
  EXPECT_THAT(log, Not(HasSubstr("C0FFEE")));
  EXPECT_THAT(log, Not(HasSubstr("BADC0DE")));
  EXPECT_THAT(log, Not(HasSubstr(code)));
}

TEST(LinkdStart, RefusesAPortInUse) {
  LinkdFixture first;
  ASSERT_TRUE(first.Start()) << first.ServiceLog();
  // A second instance told to listen on the first one's address must fail to start, log the
  // address, and not be left running.
  LinkdFixture second({"--listen", first.host()});
  EXPECT_FALSE(second.Start());
  EXPECT_THAT(second.ServiceLog(), HasSubstr("cannot listen on " + first.host()));
  EXPECT_FALSE(second.running());
}

TEST(LinkdStart, RefusesANewerDatabaseSchema) {
  LinkdFixture linkd;
  sqlite3* db = nullptr;
  // Before Start, a SQLite file is created at the fixture's path with user_version 7. The service
  // must refuse it and name that version in the log.
  ASSERT_EQ(sqlite3_open(linkd.databasePath().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE links(x); PRAGMA user_version = 7;", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  EXPECT_FALSE(linkd.Start());
  EXPECT_THAT(linkd.ServiceLog(), HasSubstr("schema version 7"));
}

}  // namespace
}  // namespace lumerin
