// The real lumerin-linkd under floods of idle connections (no request, so
// no rate limit is charged) from a few loopback addresses, past its
// connection limit of 2,048: it keeps serving another address during the
// flood, and afterwards answers, lets every descriptor go and stops on
// SIGTERM.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/linkd/linkd_fixture.h"
#include "testsupport/linkd/linkd_raw_client.h"

namespace lumerin {
namespace {

using testsupport::LinkdFixture;

constexpr const char* kOtherAddress = "127.0.0.9";

struct FloodShape {
  int addresses;  // 127.0.0.2 on
  int connectionsEach;
};

std::size_t OpenDescriptors(pid_t pid) {
  std::size_t count = 0;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return count;
}

Reply Send(const std::string& host, const std::string& request, const char* source) {
  RawConnection connection(host, source);
  if (!connection.Send(request)) return {};
  return connection.ReadReply();
}

Reply Health(const std::string& host) {
  return Send(host, "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", kOtherAddress);
}

// Raises this process's descriptor limit (and so its children's) to
// `wanted`; false when the hard limit is lower.
bool RaiseDescriptorLimit(rlim_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < wanted) return false;
  if (limit.rlim_cur >= wanted) return true;
  limit.rlim_cur = wanted;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

TEST(LinkdConnectionFlood, ServesOthersDuringAndRecoversAfterEveryShape) {
  // The test holds the flood's 2,400 client ends, the service as many
  // server ends.
  if (!RaiseDescriptorLimit(8192)) GTEST_SKIP() << "RLIMIT_NOFILE's hard limit is below 8,192";
  for (const FloodShape shape : {FloodShape{3, 800}, FloodShape{2, 1000}, FloodShape{1, 1100}}) {
    const std::string name =
        std::to_string(shape.addresses) + "x" + std::to_string(shape.connectionsEach);
    LinkdFixture linkd;
    ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
    const Reply created = Send(
        linkd.host(), RawPostOf("/create.php", "", "url=http://txt1?AB12&alias="), kOtherAddress);
    std::smatch match;
    const std::regex codeOf(R"re(\{"tinyurl":"http:\\/\\/[^"]*\\/([0-9A-Za-z]+)".*)re");
    ASSERT_TRUE(std::regex_match(created.body, match, codeOf)) << created.body;
    const std::string lookUp = RawPostOf("/query.php", "", "tinyurl=" + match[1].str());
    const std::size_t before = OpenDescriptors(linkd.pid());

    std::vector<std::unique_ptr<RawConnection>> flood;
    std::vector<std::string> sources;
    for (int a = 0; a < shape.addresses; ++a) sources.push_back("127.0.0." + std::to_string(2 + a));
    for (int i = 0; i < shape.connectionsEach; ++i) {
      for (const std::string& source : sources) {
        flood.push_back(std::make_unique<RawConnection>(linkd.host(), source.c_str()));
        ASSERT_TRUE(flood.back()->connected()) << name << ": connection " << flood.size();
      }
    }
    int answered = 0;
    for (int i = 0; i < 20; ++i) {
      if (Send(linkd.host(), lookUp, kOtherAddress).status == 200) ++answered;
    }
    EXPECT_EQ(answered, 20) << name << ": look-ups from another address during the flood";

    flood.clear();
    int status = 0;
    for (int attempt = 0; attempt < 100 && status != 200; ++attempt) {
      status = Health(linkd.host()).status;
      if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(status, 200) << name << ": /healthz after the flood";
    std::size_t after = OpenDescriptors(linkd.pid());
    for (int attempt = 0; attempt < 100 && after > before; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      after = OpenDescriptors(linkd.pid());
    }
    EXPECT_LE(after, before) << name << ": descriptors still held after the flood";
    EXPECT_TRUE(linkd.Stop()) << name << ": SIGTERM\n" << linkd.ServiceLog();
  }
}

}  // namespace
}  // namespace lumerin
