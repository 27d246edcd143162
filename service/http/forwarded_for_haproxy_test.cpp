// Two real lumerin-linkd instances behind a real haproxy configured as the
// scale-out guide says (`option forwardfor`, round robin): a client's own
// X-Forwarded-For header neither frees it from the miss limit nor spends
// another address's allowance.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "testsupport/files/temporary_directory.h"
#include "testsupport/linkd/linkd_fixture.h"
#include "testsupport/linkd/linkd_raw_client.h"
#include "testsupport/process/child_process.h"

namespace lumerin {
namespace {

using testsupport::LinkdFixture;
using testsupport::TemporaryDirectory;

constexpr const char* kHaproxy = "/usr/sbin/haproxy";
// Each instance allows 5 misses per address, and none more during the test.
constexpr int kMissBurst = 5;

// A loopback port that was free a moment ago.
std::uint16_t FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// haproxy in front of two instances, stopped with the object.
class Haproxy {
 public:
  Haproxy(const LinkdFixture& first, const LinkdFixture& second)
      : directory_("lumerin-haproxy"), host_("127.0.0.1:" + std::to_string(FreePort())) {
    const std::string config = directory_.File("haproxy.cfg");
    std::ofstream(config) << "global\n  maxconn 1000\n"
                          << "defaults\n  mode http\n  timeout connect 2s\n"
                          << "  timeout client 30s\n  timeout server 30s\n"
                          << "  option http-keep-alive\n  option forwardfor\n"
                          << "frontend links\n  bind " << host_ << "\n  default_backend linkd\n"
                          << "backend linkd\n  balance roundrobin\n"
                          << "  option httpchk GET /healthz\n  http-check expect status 200\n"
                          << "  default-server check inter 1s fall 2 rise 2\n"
                          << "  server linkd1 " << first.host() << "\n"
                          << "  server linkd2 " << second.host() << "\n";
    const int log = open(directory_.File("haproxy.log").c_str(), O_WRONLY | O_CREAT, 0600);
    pid_ = testsupport::StartChild({kHaproxy, "-db", "-f", config}, {-1, log, log});
    close(log);
  }
  Haproxy(const Haproxy&) = delete;
  Haproxy& operator=(const Haproxy&) = delete;
  ~Haproxy() {
    if (pid_ > 0) testsupport::KillChild(pid_);
  }

  // Waits (10 s at most) until haproxy answers a health check.
  bool Ready() const {
    for (int attempt = 0; attempt < 100; ++attempt) {
      RawConnection connection(host_);
      if (connection.Send("GET /healthz HTTP/1.1\r\nHost: links\r\n\r\n") &&
          connection.ReadReply(1000).status == 200) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  const std::string& host() const { return host_; }

 private:
  TemporaryDirectory directory_;
  std::string host_;
  pid_t pid_ = -1;
};

// Sends queries for unknown codes through `proxy` from `source`, each with
// the header lines `forged(i)`, until one is refused (at most `limit`); the
// number answered 404.
template <typename Forged>
int MissesUntilRefused(const Haproxy& proxy, const char* source, int limit, Forged forged) {
  for (int i = 0; i < limit; ++i) {
    RawConnection connection(proxy.host(), source);
    connection.Send(RawPostOf("/query.php", forged(i), "tinyurl=Miss" + std::to_string(i)));
    const int status = connection.ReadReply().status;
    if (status != 404) {
      EXPECT_EQ(status, 429) << "query " << i << " from " << source;
      return i;
    }
  }
  return limit;
}

TEST(LinkdBehindHaproxy, ForwardedForFromTheClientIsNotBelieved) {
  if (access(kHaproxy, X_OK) != 0) GTEST_SKIP() << kHaproxy << " is missing: tools/setup.sh";
  const std::vector<std::string> options = {"--trusted-proxy", "127.0.0.1",
                                            "--miss-burst",    std::to_string(kMissBurst),
                                            "--miss-rate",     "0.001"};
  LinkdFixture first(options);
  LinkdFixture second(options);
  ASSERT_TRUE(first.Start()) << first.ServiceLog();
  ASSERT_TRUE(second.Start()) << second.ServiceLog();
  Haproxy proxy(first, second);
  ASSERT_TRUE(proxy.Ready());

  // A fresh address in every request: charged to 127.0.0.2 all the same, on
  // each instance.
  const int escaped = MissesUntilRefused(proxy, "127.0.0.2", 100, [](int i) {
    return "X-Forwarded-For: 10.1." + std::to_string(i / 200) + "." + std::to_string(i % 200) +
           "\r\n";
  });
  EXPECT_GE(escaped, kMissBurst);
  EXPECT_LE(escaped, 2 * kMissBurst) << "the burst of each instance, no more";

  // Spending 127.0.0.4's allowance from 127.0.0.3 spends 127.0.0.3's own.
  const int spent = MissesUntilRefused(
      proxy, "127.0.0.3", 100, [](int) { return std::string("X-Forwarded-For: 127.0.0.4\r\n"); });
  EXPECT_LE(spent, 2 * kMissBurst);
  EXPECT_EQ(MissesUntilRefused(proxy, "127.0.0.4", kMissBurst, [](int) { return std::string(); }),
            kMissBurst)
      << "127.0.0.4 keeps its own allowance";
  EXPECT_EQ(MissesUntilRefused(proxy, "127.0.0.3", 1, [](int) { return std::string(); }), 0)
      << "127.0.0.3 without a forged header is still refused";
}

}  // namespace
}  // namespace lumerin
