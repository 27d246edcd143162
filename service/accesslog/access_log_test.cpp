/*
 * Tests the one-line request format of AccessLogLine, the two output styles of AccessLog and the
 * choice between them made by LogStyleFor. WrittenLines points an AccessLog and a LogWriter at one
 * pipe and reads back what both wrote, so each style test compares the exact bytes of a record, a
 * note and an error.
 */
#include "service/accesslog/access_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <string>

namespace lumerin {
namespace {

using std::chrono::microseconds;

TEST(AccessLog, WritesOneLineWithMethodPathStatusAndDuration) {
  // 412 microseconds print as milliseconds with three decimals: 0.412ms.
  EXPECT_EQ(AccessLogLine("POST", "/create.php", 200, microseconds(412)),
            "access POST /create.php 200 0.412ms\n");
  // The space, the newline and the two bytes outside printable ASCII each come out as one ?, so
  // the record stays one line with its fields apart.
  EXPECT_EQ(AccessLogLine("GET", "/a b\n\x01\xC3", 404, microseconds(1500)),
            "access GET /a?b??? 404 1.500ms\n");
  // Durations are rounded to the microsecond, whatever their size.
  EXPECT_EQ(AccessLogLine("GET", "/", 0, std::chrono::nanoseconds(1'234'567)),
            "access GET / 0 1.235ms\n");
  // Large durations keep the millisecond unit: 12 s prints as 12000.000ms.
  EXPECT_EQ(AccessLogLine("GET", "/", 503, std::chrono::seconds(12)),
            "access GET / 503 12000.000ms\n");
  // A 1001-byte path does not make a line of that size: the line stays under 260 bytes and still
  // ends in a newline.
  const std::string longPath = "/" + std::string(1000, 'p');
  const std::string line = AccessLogLine("GET", longPath, 404, microseconds(0));
  EXPECT_LT(line.size(), 260u);
  EXPECT_EQ(line.back(), '\n');
}

// Everything `log` writes for one request (through a LogWriter on the same
// pipe when `logRequests`), one note and one error.
std::string WrittenLines(LogStyle style, bool logRequests = true) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "";
  LogWriter requests(pipeFds[1]);
  // The request LogWriter writes on its own thread, while notes and errors are written to the pipe
  // from this thread.
  const AccessLog log(pipeFds[1], style, logRequests ? &requests : nullptr, style);
  log.Record("GET", "/healthz", 200, microseconds(7));
  // Stopping the writer flushes the record before the note is written, so the order in the pipe is
  // fixed.
  requests.Stop();
  log.Note("stopped");
  log.Error("cannot open");
  close(pipeFds[1]);
  char buffer[512];
  // All three lines are in the pipe before this one read, and together they fit the 512-byte
  // buffer.
  const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
  close(pipeFds[0]);
  return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : "";
}

TEST(AccessLog, JournalLinesCarryPriorityAndNoTime) {
  EXPECT_EQ(WrittenLines(LogStyle::kJournal),
            "<6>access GET /healthz 200 0.007ms\n<5>linkd: stopped\n"
            "<3>lumerin-linkd: cannot open\n");
  // Without a request writer, Record leaves nothing in the output.
  EXPECT_EQ(WrittenLines(LogStyle::kJournal, false),
            "<5>linkd: stopped\n<3>lumerin-linkd: cannot open\n");
}

TEST(AccessLog, OtherLinesStartWithAnRfc3339UtcTime) {
  // A date, T, a time with milliseconds, Z and one space.
  const std::string stamp = R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z )";
  EXPECT_THAT(WrittenLines(LogStyle::kTimestamped),
              ::testing::MatchesRegex(stamp + "access GET /healthz 200 0\\.007ms\n" + stamp +
                                      "linkd: stopped\n" + stamp + "lumerin-linkd: cannot open\n"));
}

TEST(LogStyleFor, JournalOnlyWhenJournalStreamNamesTheDescriptorsFile) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const int fd = fileno(file);
  struct stat info {};
  ASSERT_EQ(fstat(fd, &info), 0);
  char matching[64];
  std::snprintf(matching, sizeof matching, "%" PRIuMAX ":%" PRIuMAX,
                static_cast<std::uintmax_t>(info.st_dev), static_cast<std::uintmax_t>(info.st_ino));
  char otherInode[64];
  std::snprintf(otherInode, sizeof otherInode, "%" PRIuMAX ":%" PRIuMAX,
                static_cast<std::uintmax_t>(info.st_dev),
                static_cast<std::uintmax_t>(info.st_ino) + 1);
  // A matching pair followed by anything more must not count as a match.
  const std::string trailing = std::string(matching) + "x";

  EXPECT_EQ(LogStyleFor(fd, matching), LogStyle::kJournal);
  EXPECT_EQ(LogStyleFor(fd, nullptr), LogStyle::kTimestamped);
  EXPECT_EQ(LogStyleFor(fd, ""), LogStyle::kTimestamped);
  // Same device with an inode one higher names a different file.
  EXPECT_EQ(LogStyleFor(fd, otherInode), LogStyle::kTimestamped);
  EXPECT_EQ(LogStyleFor(fd, trailing.c_str()), LogStyle::kTimestamped);
  // A descriptor that cannot be examined never yields the journal style.
  EXPECT_EQ(LogStyleFor(-1, matching), LogStyle::kTimestamped);
  std::fclose(file);
}

}  // namespace
}  // namespace lumerin
