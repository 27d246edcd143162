// The real lumerin-linkd while one address holds as many request bodies as
// it can: that address is held to its share of the body budget, and another
// address's creates and queries go on being answered.
#include <gtest/gtest.h>

#include <chrono>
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

Reply Send(const std::string& host, const std::string& request, const char* source) {
  RawConnection connection(host, source);
  if (!connection.Send(request)) return {};
  return connection.ReadReply();
}

TEST(LinkdBodyShare, OneAddressHoldingBodiesLeavesTheOthersServed) {
  LinkdFixture linkd;
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  // 300 connections of one address each declare a 64 KiB body and send
  // part of it; its share of the 16 MiB budget (2 MiB) holds 32.
  constexpr int kHolders = 300;
  constexpr int kShare = 32;
  std::vector<std::unique_ptr<RawConnection>> holders;
  for (int i = 0; i < kHolders; ++i) {
    holders.push_back(std::make_unique<RawConnection>(linkd.host(), "127.0.0.2"));
    ASSERT_TRUE(holders.back()->Send(RawPost("/create.php", "", 65536) + "url=http://txt1?"));
  }
  int refused = 0;
  std::vector<bool> answered(kHolders);
  const auto gather = [&] {
    for (int i = 0; i < kHolders; ++i) {
      if (answered[i]) continue;
      const Reply reply = holders[i]->ReadReply(0);
      if (reply.status == 0) continue;
      answered[i] = true;
      ++refused;
      EXPECT_EQ(reply.status, 503) << reply.body;
      ExpectErrorShape(reply, "past the share");
    }
  };
  // Waits for the refusals only while the held bodies are sure to stay:
  // well within the 10 s the service gives a request to arrive.
  for (int round = 0; round < 80 && refused < kHolders - kShare; ++round) {
    gather();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  gather();
  EXPECT_EQ(refused, kHolders - kShare);

  // Meanwhile another address stores and looks up as usual.
  const std::regex codeOf(R"re(\{"tinyurl":"http:\\/\\/[^"]*\\/([0-9A-Za-z]+)".*)re");
  for (int i = 0; i < 20; ++i) {
    const std::string url = "http://txt1?" + std::string(1800, 'C') + std::to_string(i);
    const Reply created =
        Send(linkd.host(), RawPostOf("/create.php", "", "url=" + url + "&alias="), "127.0.0.3");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(created.body, match, codeOf)) << i << ": " << created.body;
    const Reply found =
        Send(linkd.host(), RawPostOf("/query.php", "", "tinyurl=" + match[1].str()), "127.0.0.3");
    EXPECT_EQ(found.status, 200) << i << ": " << found.body;
  }
  EXPECT_EQ(
      Send(linkd.host(), RawPostOf("/create.php", "", "url=http://txt1?D&alias="), "127.0.0.2")
          .status,
      503)
      << "the holder has no share left";

  holders.clear();
  int status = 0;
  for (int attempt = 0; attempt < 50 && status != 200; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    status =
        Send(linkd.host(), RawPostOf("/create.php", "", "url=http://txt1?E&alias="), "127.0.0.2")
            .status;
  }
  EXPECT_EQ(status, 200) << "the share is whole again once the bodies are gone";
}

}  // namespace
}  // namespace lumerin
