/*
 * Drives WriteHealth through its states with a logger that collects lines. It checks that each
 * change of state logs one line, that only refused failures make it unhealthy, and that concurrent
 * reporters still log once.
 */
#include "service/store/write_health.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace lumerin {
namespace {

using ::testing::HasSubstr;

TEST(WriteHealth, OneLinePerChangeOfStateAndUnhealthyOnlyWhileWritesAreRefused) {
  std::vector<std::string> lines;
  WriteHealth health([&lines](const std::string& line) { lines.push_back(line); });
  EXPECT_TRUE(health.healthy());
  health.Succeeded();
  EXPECT_TRUE(lines.empty());

  // A full disk: logged once, still healthy (a retry may store).
  for (int i = 0; i < 100; ++i) health.Failed("disk full", false);
  EXPECT_TRUE(health.healthy());
  EXPECT_TRUE(health.failing());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("creates cannot be stored: disk full"));

  // The right to insert revoked: a change, logged once, unhealthy.
  for (int i = 0; i < 1355; ++i) health.Failed("permission denied for table links", true);
  EXPECT_FALSE(health.healthy());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[1], HasSubstr("permission denied for table links"));
  EXPECT_THAT(lines[1], HasSubstr("/healthz answers 503"));

  // The second Succeeded() finds the state already writing and logs nothing; the count is 100 +
  // 1355 = 1455, since every failure added its batch.
  health.Succeeded();
  health.Succeeded();
  EXPECT_TRUE(health.healthy());
  EXPECT_FALSE(health.failing());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_THAT(lines[2], HasSubstr("1455 batches of creates failed meanwhile"));

  // A refused failure right after a success is a new change and logs the fourth line; the success
  // that follows logs the fifth with the singular "batch".
  health.Failed("read-only", true);
  EXPECT_FALSE(health.healthy());
  health.Succeeded();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_THAT(lines[4], HasSubstr("1 batch of creates failed"));
}

TEST(WriteHealth, WritersReportingAtOnceLogOneLineEach) {
  std::vector<std::string> lines;
  WriteHealth health([&lines](const std::string& line) { lines.push_back(line); });
  std::vector<std::thread> writers;
  // All four threads race on the same first change; the mutex lets exactly one of them see
  // kWriting and log, and the count reaches 4 × 1000 = 4000.
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&health] {
      for (int i = 0; i < 1000; ++i) health.Failed("permission denied", true);
    });
  }
  for (std::thread& writer : writers) writer.join();
  health.Succeeded();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[1], HasSubstr("4000 batches"));
}

}  // namespace
}  // namespace lumerin
