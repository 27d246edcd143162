// End-to-end tests of lumerin-linkd under attack and mishap: rate limits,
// the memory of bodies in flight, a database that vanishes or cannot be
// written, the host written into short links, and what a clean stop leaves.
// The real binary on a free loopback port with a temporary database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/files/temporary_directory.h"
#include "testsupport/linkd/linkd_fixture.h"
#include "testsupport/linkd/linkd_raw_client.h"

namespace lumerin {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::LinkdFixture;
using testsupport::TemporaryDirectory;

// One request on a connection of its own from `source`.
Reply Request(const std::string& host, const std::string& request,
              const char* source = "127.0.0.1") {
  // `source` is the local address the connection comes from, which lets the tests act as separate
  // loopback clients.
  RawConnection connection(host, source);
  // A send that fails yields an empty Reply instead of waiting for an answer.
  if (!connection.Send(request)) return {};
  return connection.ReadReply();
}

Reply Query(const std::string& host, const std::string& code, const std::string& extraHeaders = "",
            const char* source = "127.0.0.1") {
  return Request(host, RawPostOf("/query.php", extraHeaders, "tinyurl=" + code), source);
}

Reply Create(const std::string& host, const std::string& url, const char* source = "127.0.0.1") {
  return Request(host, RawPostOf("/create.php", "", "url=" + url + "&alias="), source);
}

Reply Health(const std::string& host) {
  return Request(host, "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

// The code of a create answer, or "".
std::string CodeOf(const Reply& reply) {
  const std::regex shape(R"re(\{"tinyurl":"http:\\/\\/[^"]*\\/([0-9A-Za-z_]+)","status":0,.*)re");
  std::smatch match;
  // Any status but 200 gives "" even if the body has the shape.
  return reply.status == 200 && std::regex_match(reply.body, match, shape) ? match[1].str() : "";
}

// The value of header `name` in `reply`, or "".
std::string HeaderOf(const Reply& reply, const std::string& name) {
  // The leading "\r\n" anchors the name at the start of a header line, so a name that ends another
  // header's name or sits inside a value is not matched; the match is case-sensitive.
  const std::size_t at = reply.head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  // Skips the "\r\n" and the ": " around the name; for "Retry-After" (11 characters) found at
  // `at`, the value starts at at + 15.
  const std::size_t start = at + name.size() + 4;
  // With no "\r\n" after the value, the find gives npos and the rest of the head is taken.
  return reply.head.substr(start, reply.head.find("\r\n", start) - start);
}

void Expect429(const Reply& reply, const std::string& name) {
  EXPECT_EQ(reply.status, 429) << name << ": " << reply.body;
  ExpectErrorShape(reply, name);
  // A missing header reads as "", which atoi turns into 0, so it fails the check.
  EXPECT_GE(std::atoi(HeaderOf(reply, "Retry-After").c_str()), 1) << name << ": " << reply.head;
}

// Queries unknown codes from `source` until one is refused; returns how
// many were answered 404 (at most `limit`), the refusal in `*refused`.
int MissesUntilRefused(const std::string& host, const char* source, int limit, Reply* refused,
                       const std::string& extraHeaders = "") {
  for (int i = 0; i < limit; ++i) {
    // Each code from 100000 up is distinct and unlikely to be stored, so every query is a fresh
    // miss.
    const Reply reply = Query(host, "Miss" + std::to_string(100000 + i), extraHeaders, source);
    // Any answer but 404 stops the count, a failed connection included, not only a 429.
    if (reply.status != 404) {
      *refused = reply;
      // `i` is how many queries were answered 404 before this one.
      return i;
    }
  }
  // Never refused within `limit` queries.
  return limit;
}

// --- rate limits --------------------------------------------------------

TEST(LinkdRateLimits, EnumerationIsRefusedAfterItsBudgetOthersUnaffected) {
  LinkdFixture linkd;
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  const std::string stored = CodeOf(Create(linkd.host(), "http://txt1?AB12"));
  ASSERT_FALSE(stored.empty());

  Reply refused;
  const int misses = MissesUntilRefused(linkd.host(), "127.0.0.1", 500, &refused);
  EXPECT_GE(misses, 60) << "the default burst of misses";
  EXPECT_LE(misses, 70) << "about one more a second";
  Expect429(refused, "enumeration");
  // Once the misses are spent, this address is refused even for a code that exists.
  Expect429(Query(linkd.host(), stored), "a hit, once the misses are spent");
  EXPECT_EQ(Health(linkd.host()).status, 200) << "the health check is never limited";
  EXPECT_FALSE(CodeOf(Create(linkd.host(), "http://txt1?AB13")).empty()) << "creates go on";

  EXPECT_EQ(Query(linkd.host(), stored, "", "127.0.0.2").status, 200) << "another address";
  EXPECT_EQ(Query(linkd.host(), "Miss0", "", "127.0.0.2").status, 404);
}

TEST(LinkdRateLimits, LongestTextSixAtATimeIsNotLimitedByDefault) {
  // 151 parts of 1,812 characters stored and looked up again, six at a
  // time, twice: what shortening and restoring the longest text sends.
  LinkdFixture linkd;
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  constexpr int kParts = 151;
  constexpr int kParallel = 6;
  // The round number leads the text, so the second round stores texts that differ from the first.
  for (int round = 0; round < 2; ++round) {
    std::vector<std::string> codes(kParts);
    std::vector<int> statuses(2 * kParts);
    // Thread t handles parts t, t+6, t+12 and so on, so each slot of `codes` and `statuses` is
    // written by one thread only; the joins make the codes visible to the query pass.
    const auto run = [&](const std::function<void(int)>& part) {
      std::vector<std::thread> threads;
      for (int t = 0; t < kParallel; ++t) {
        threads.emplace_back([&, t] {
          for (int i = t; i < kParts; i += kParallel) part(i);
        });
      }
      for (std::thread& thread : threads) thread.join();
    };
    run([&](int i) {
      const Reply created = Create(linkd.host(), "http://txt1?" + std::to_string(round) +
                                                     std::string(1800, 'A') + std::to_string(i));
      statuses[i] = created.status;
      codes[i] = CodeOf(created);
    });
    // Query results go into the second half of `statuses`, after the 151 create results.
    run([&](int i) { statuses[kParts + i] = Query(linkd.host(), codes[i]).status; });
    // All 302 answers, creates and queries, must be 200.
    EXPECT_THAT(statuses, ::testing::Each(200)) << "round " << round;
  }
}

TEST(LinkdRateLimits, RequestBudgetCountsEveryRequestButTheHealthCheck) {
  // One request back every 100 s: however slowly the 20 creates go through,
  // the budget is still spent when the 21st arrives.
  LinkdFixture linkd({"--request-rate", "0.01", "--request-burst", "20"});
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(Create(linkd.host(), "http://txt1?" + std::to_string(i)).status, 200) << i;
  }
  // The 21st create is refused because at 0.01 per second the budget has gained no request back
  // since the burst of 20.
  Expect429(Create(linkd.host(), "http://txt1?20"), "create over the budget");
  Expect429(Request(linkd.host(), "GET /nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"),
            "any path counts");
  // 30 health checks after the budget is spent are still answered.
  for (int i = 0; i < 30; ++i) ASSERT_EQ(Health(linkd.host()).status, 200) << i;
  // Another address has a budget of its own.
  EXPECT_EQ(Create(linkd.host(), "http://txt1?21", "127.0.0.2").status, 200);
}

TEST(LinkdRateLimits, ForwardedForCountsOnlyFromATrustedProxy) {
  const std::string fromA = "X-Forwarded-For: 203.0.113.5, 10.0.0.1\r\n";
  const std::string fromB = "X-Forwarded-For: 10.0.0.2\r\n";
  {
    LinkdFixture linkd({"--miss-burst", "5", "--trusted-proxy", "127.0.0.1"});
    ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
    Reply refused;
    EXPECT_EQ(MissesUntilRefused(linkd.host(), "127.0.0.1", 50, &refused, fromA), 5);
    Expect429(refused, "client A behind the proxy");
    // A different forwarded client behind the same proxy still has its own budget.
    EXPECT_EQ(Query(linkd.host(), "Miss1", fromB).status, 404) << "client B behind the proxy";
    // Requests from the proxy with no header are charged apart from the clients it forwards for.
    EXPECT_EQ(Query(linkd.host(), "Miss1").status, 404) << "the proxy's own requests";
    EXPECT_EQ(MissesUntilRefused(linkd.host(), "127.0.0.2", 50, &refused, fromB), 5)
        << "a peer that is not the proxy is charged itself, whatever it forwards";
  }
  {
    LinkdFixture linkd({"--miss-burst", "5"});
    ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
    Reply refused;
    EXPECT_EQ(MissesUntilRefused(linkd.host(), "127.0.0.1", 50, &refused, fromA), 5);
    // The "other" client is the same peer here, so it is refused at once.
    Expect429(Query(linkd.host(), "Miss1", fromB), "no trusted proxy: the header is ignored");
  }
}

// --- memory of bodies ---------------------------------------------------

TEST(LinkdBodies, BodiesInFlightShareOneBudget) {
  // 16 MiB hold 256 bodies of 64 KiB; the connections past those are
  // answered 503 at once, and the budget is whole again once they go. The
  // holders come from ten addresses, 30 each, within each address's share.
  LinkdFixture linkd;
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  constexpr int kHolders = 300;
  // 16 MiB divided by 64 KiB is 256 bodies.
  constexpr int kFit = 256;
  std::vector<std::unique_ptr<RawConnection>> holders;
  std::vector<std::string> sources;
  for (int i = 0; i < 10; ++i) sources.push_back("127.0.0." + std::to_string(10 + i));
  for (int i = 0; i < kHolders; ++i) {
    // Holders take turns over the ten sources, 30 per address.
    holders.push_back(std::make_unique<RawConnection>(linkd.host(), sources[i % 10].c_str()));
    // The head names a 64 KiB body of which only the start is sent, so each holder keeps its body
    // open and its share of the budget in use.
    ASSERT_TRUE(holders.back()->Send(RawPost("/create.php", "", 65536) + "url=http://txt1?"));
  }
  // The service's threads take the heads in their own order: count the
  // answers as they come, then wait a little for any beyond those expected.
  int refused = 0;
  std::vector<bool> answered(kHolders);
  const auto gather = [&] {
    for (int i = 0; i < kHolders; ++i) {
      if (answered[i]) continue;
      // A status of 0 means no answer has come yet on that connection; it is tried again on the
      // next pass.
      const Reply reply = holders[i]->ReadReply(0);
      if (reply.status == 0) continue;
      answered[i] = true;
      // Holders inside the budget never get an answer, since their bodies are never finished, so
      // every answer counts as a refusal and must be a 503.
      ++refused;
      EXPECT_EQ(reply.status, 503);
      ExpectErrorShape(reply, "over the budget");
    }
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Stops when the 44 expected refusals are in, or after 10 s.
  while (refused < kHolders - kFit && std::chrono::steady_clock::now() < until) {
    gather();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The extra wait lets any refusals beyond the expected 44 arrive, so the equality below can
  // catch them.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  gather();
  // 300 holders minus the 256 that fit leaves 44.
  EXPECT_EQ(refused, kHolders - kFit);
  // A health check is still answered while the body budget is full.
  EXPECT_EQ(Health(linkd.host()).status, 200);

  // Closing the connections frees their bodies; the loop below retries for about 5 s because the
  // service may take a moment to notice.
  holders.clear();
  int status = 0;
  for (int attempt = 0; attempt < 50 && status != 200; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    status = Create(linkd.host(), "http://txt1?" + std::string(1800, 'B')).status;
  }
  EXPECT_EQ(status, 200) << "the budget is whole again once the bodies are gone";
}

// --- the host in short links --------------------------------------------

TEST(LinkdHost, WritesTheRequestsHostIntoShortLinks) {
  LinkdFixture linkd;
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  // The valid cases below carry the fixture's own port so their links point back at the running
  // service.
  const std::string port = std::to_string(PortOf(linkd.host()));
  struct Case {
    std::string host;
    std::string written;
  };
  // Host values that look like a hostname or address, with or without a port, including bracketed
  // IPv6, are written as given; those with a quote, "@" or "/" fall back to the fixture's own
  // host.
  const std::vector<Case> cases = {
      {"localhost:" + port, "localhost:" + port},
      {"127.0.0.1:" + port, "127.0.0.1:" + port},
      {"Links.Example", "Links.Example"},
      {"[::1]:" + port, "[::1]:" + port},
      {"a\"b", linkd.host()},
      {"user@evil.example", linkd.host()},
      {"evil.example/path", linkd.host()},
  };
  for (const Case& c : cases) {
    const std::string headers = "Host: " + c.host + "\r\n";
    const std::string body = "url=http://txt1?CAFE";
    const Reply created = Request(
        linkd.host(), "POST /create.php HTTP/1.1\r\n" + headers +
                          "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    const std::string code = CodeOf(created);
    ASSERT_FALSE(code.empty()) << c.host << ": " << created.body;
    // The link as it appears in the JSON, with its slashes escaped.
    const std::string link = R"("tinyurl":"http:\/\/)" + c.written + R"(\/)" + code + R"(")";
    EXPECT_THAT(created.body, HasSubstr(link)) << c.host;
    const std::string query = "tinyurl=" + code;
    // The query answer must carry the same link built from that request's Host.
    const Reply found = Request(
        linkd.host(), "POST /query.php HTTP/1.1\r\n" + headers +
                          "Content-Length: " + std::to_string(query.size()) + "\r\n\r\n" + query);
    EXPECT_THAT(found.body, HasSubstr(link)) << c.host;
  }
}

// --- the database file --------------------------------------------------

// Creates distinct links from 4 threads, one connection per request, until
// stopped, noting when each request was sent and how it was answered.
class CreateStream {
 public:
  using Clock = std::chrono::steady_clock;
  // One create: when it was sent, its status, the code it got ("" if none) and the URL it sent.
  struct Sent {
    Clock::time_point at;
    int status = 0;
    std::string code;
    std::string url;
  };

  explicit CreateStream(const std::string& host) {
    for (int t = 0; t < 4; ++t) {
      // `host` is captured by value so the threads never refer to the constructor's parameter
      // after it returns.
      threads_.emplace_back([this, host, t] {
        for (int i = 0; !stop_.load(); ++i) {
          // The time is taken before the request is sent, so a later comparison with the removal
          // time is about when each request left.
          Sent sent{Clock::now(), 0, "",
                    "http://txt1?S" + std::to_string(t) + "x" + std::to_string(i)};
          const Reply reply = Create(host, sent.url);
          sent.status = reply.status;
          sent.code = CodeOf(reply);
          // The lock covers only the append; sending runs without it so the four threads overlap.
          std::lock_guard<std::mutex> lock(mutex_);
          sent_.push_back(std::move(sent));
        }
      });
    }
  }
  CreateStream(const CreateStream&) = delete;
  CreateStream& operator=(const CreateStream&) = delete;
  // Stopping in the destructor keeps the threads from outliving `sent_` and the mutex.
  ~CreateStream() { Stop(); }

  // Stops and returns what was sent.
  const std::vector<Sent>& Stop() {
    // Each thread checks the flag before each request; one already in flight still finishes and is
    // recorded.
    stop_.store(true);
    for (std::thread& thread : threads_) {
      // The joinable check lets Stop run twice, once by the test and again from the destructor.
      if (thread.joinable()) thread.join();
    }
    // After the joins no thread writes any more, so the vector can be read without the lock while
    // the stream lives.
    return sent_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Sent> sent_;  // guarded by mutex_ until stopped
  std::vector<std::thread> threads_;
};

TEST(LinkdDatabaseFile, VanishedFileRefusesCreatesUntilRestart) {
  struct Case {
    const char* name;
    // Takes the file from its path; returns where the folder went, if it
    // moved.
    std::function<std::string(const LinkdFixture&)> remove;
  };
  const std::vector<Case> cases = {
      {"file deleted",
       [](const LinkdFixture& linkd) {
         fs::remove(linkd.databasePath());
         return std::string();
       }},
      {"file replaced by a copy",
       [](const LinkdFixture& linkd) {
         // The copy renamed over the path leaves a file with the same contents but a different
         // inode at that path.
         fs::copy_file(linkd.databasePath(), linkd.databasePath() + ".copy");
         fs::rename(linkd.databasePath() + ".copy", linkd.databasePath());
         return std::string();
       }},
      {"folder moved",
       [](const LinkdFixture& linkd) {
         fs::rename(linkd.directory(), linkd.directory() + ".moved");
         // The moved folder's new place is returned so it can be put back below.
         return linkd.directory() + ".moved";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rate 0 keeps the stream's requests from being refused by the rate limit.
    LinkdFixture linkd({"--request-rate", "0"});  // the stream is no flood to limit
    ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
    CreateStream stream(linkd.host());
    // The stream runs for a while first, so creates are in progress when the file goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string movedTo = c.remove(linkd);
    // Taken after the removal has returned, so any request sent later surely saw the file gone.
    const CreateStream::Clock::time_point removed = CreateStream::Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // A create sent after the file went would be stored where nobody will
    // look: it must not be answered with a code.
    int sentAfter = 0;
    for (const CreateStream::Sent& sent : stream.Stop()) {
      // Requests sent before the removal may have been stored either way and are not checked.
      if (sent.at <= removed) continue;
      ++sentAfter;
      EXPECT_EQ(sent.status, 503) << sent.url;
    }
    // Guards against a vacuous pass in which no request was sent after the removal.
    EXPECT_GT(sentAfter, 0);
    const Reply after = Create(linkd.host(), "http://txt1?after");
    EXPECT_EQ(after.status, 503) << after.body;
    ExpectErrorShape(after, "create after the file went");
    EXPECT_EQ(Health(linkd.host()).status, 503);
    // Putting the folder back does not bring the service back: it still refuses until restarted.
    if (!movedTo.empty()) fs::rename(movedTo, linkd.directory());
    EXPECT_EQ(Create(linkd.host(), "http://txt1?back").status, 503)
        << "refused until restart, even with the file back";
    EXPECT_THAT(linkd.ServiceLog(), HasSubstr("no longer at its path"));

    ASSERT_TRUE(linkd.Restart()) << linkd.ServiceLog();
    EXPECT_EQ(Health(linkd.host()).status, 200);
    EXPECT_FALSE(CodeOf(Create(linkd.host(), "http://txt1?restarted")).empty());
  }
}

TEST(LinkdDatabaseFile, CleanStopLeavesOneFile) {
  LinkdFixture linkd;
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  const std::string code = CodeOf(Create(linkd.host(), "http://txt1?0NE"));
  ASSERT_FALSE(code.empty());
  // Four readers make 80 queries while the service runs.
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 20; ++i) Query(linkd.host(), code);
    });
  }
  for (std::thread& reader : readers) reader.join();
  ASSERT_TRUE(linkd.Stop()) << linkd.ServiceLog();
  EXPECT_TRUE(fs::exists(linkd.databasePath()));
  // The -wal and -shm files must be gone after a clean stop, leaving only the database file.
  EXPECT_FALSE(fs::exists(linkd.databasePath() + "-wal"));
  EXPECT_FALSE(fs::exists(linkd.databasePath() + "-shm"));
  // Only the single stored link remains.
  EXPECT_EQ(linkd.StoredRecordCount(), 1);
}

std::string FileText(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(LinkdAccessLog, GoesToAFileReopenedOnSighupOrNowhere) {
  TemporaryDirectory logs;
  const std::string path = logs.File("access.log");
  LinkdFixture linkd({"--access-log", path});
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  ASSERT_EQ(Health(linkd.host()).status, 200);
  // Rotated as logrotate does: renamed, then the service told to reopen.
  for (int i = 0; i < 200 && FileText(path).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The rename keeps the service writing to the same open file, now at ".1", until SIGHUP makes it
  // reopen the path.
  fs::rename(path, path + ".1");
  ASSERT_EQ(kill(linkd.pid(), SIGHUP), 0);
  const std::string code = CodeOf(Create(linkd.host(), "http://txt1?rotated"));
  ASSERT_FALSE(code.empty());
  ASSERT_TRUE(linkd.Stop()) << linkd.ServiceLog();
  const std::string rotated = FileText(path + ".1");
  // Lines written to a file carry a time ending in "Z" before "access".
  EXPECT_THAT(rotated, HasSubstr("Z access GET /healthz 200 "))
      << "a file's lines carry their time";
  // The rotated file holds only the health line, none from after the reopen.
  EXPECT_EQ(std::count(rotated.begin(), rotated.end(), '\n'), 1) << rotated;
  EXPECT_THAT(FileText(path), HasSubstr("access POST /create.php 200 "));
  // When a file is given, access lines do not also go to the service log.
  EXPECT_THAT(linkd.ServiceLog(), Not(HasSubstr("access ")));

  // With "off", access lines go nowhere, and the service still logs its stop.
  LinkdFixture quiet({"--access-log", "off"});
  ASSERT_TRUE(quiet.Start()) << quiet.ServiceLog();
  ASSERT_EQ(Health(quiet.host()).status, 200);
  ASSERT_TRUE(quiet.Stop());
  EXPECT_THAT(quiet.ServiceLog(), Not(HasSubstr("access ")));
  EXPECT_THAT(quiet.ServiceLog(), HasSubstr("stopped"));
}

// Runs lumerin-linkd on `database` as an unprivileged user (nobody, when
// this test runs as root) for at most 10 s; its exit status and output.
std::pair<int, std::string> RunUnprivileged(const std::string& database) {
  // The path is wrapped in single quotes for the shell; `timeout` ends the run after 10 s, and
  // stderr is merged into the output that is read.
  const std::string command = std::string("timeout 10 ") +
                              (geteuid() == 0 ? "runuser -u nobody -- " : "") + LUMERIN_LINKD_PATH +
                              " --listen 127.0.0.1:0 --db '" + database + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, "popen failed"};
  std::string output;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
  const int status = pclose(pipe);
  // -1 when the process did not exit normally.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(LinkdDatabaseFile, ReadOnlyDatabaseIsRefusedAtStart) {
  struct Case {
    const char* name;
    fs::perms file;
    fs::perms folder;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"read-only file", fs::perms(0444), fs::perms(0777), "read-only"},
      {"read-only folder", fs::perms(0666), fs::perms(0555), "folder this user cannot write"},
  };
  for (const Case& c : cases) {
    // A service run first makes a real link database to copy.
    LinkdFixture creator;
    ASSERT_TRUE(creator.Start()) << creator.ServiceLog();
    ASSERT_FALSE(CodeOf(Create(creator.host(), "http://txt1?R0")).empty());
    ASSERT_TRUE(creator.Stop());
    // A folder the unprivileged user can reach, holding a link database.
    const fs::path folder = fs::path(creator.directory()) / "shared";
    fs::create_directory(folder);
    const std::string database = (folder / "links.db").string();
    fs::copy_file(creator.databasePath(), database);
    // The creator's folder is opened to 0755 so the unprivileged user can reach the shared folder
    // inside it.
    fs::permissions(creator.directory(), fs::perms(0755));
    fs::permissions(database, c.file);
    fs::permissions(folder, c.folder);

    const auto [status, output] = RunUnprivileged(database);
    // Start must fail with status 1, naming the file and the reason, before it ever listens.
    EXPECT_EQ(status, 1) << c.name << ": " << output;
    EXPECT_THAT(output, HasSubstr(database)) << c.name;
    EXPECT_THAT(output, HasSubstr(c.reason)) << c.name;
    EXPECT_THAT(output, ::testing::Not(HasSubstr("listening on"))) << c.name;
    // A folder left 0555 would keep its entries from being deleted.
    fs::permissions(folder, fs::perms(0755));
  }
}

}  // namespace
}  // namespace lumerin
