#include "service/accesslog/log_writer.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/files/temporary_directory.h"

namespace lumerin {
namespace {

using ::testing::HasSubstr;
using testsupport::TemporaryDirectory;

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(LogWriter, WritesEveryLineOfEveryThreadWholeByStop) {
  TemporaryDirectory directory;
  const std::string path = directory.File("access.log");
  StatusOr<std::unique_ptr<LogWriter>> opened = LogWriter::OpenFile(path);
  ASSERT_TRUE(opened.ok()) << opened.status().message();
  std::unique_ptr<LogWriter> log = std::move(opened).value();
  constexpr int kThreads = 4;
  constexpr int kLines = 5000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kLines; ++i) {
        log->Write("thread " + std::to_string(t) + " line " + std::to_string(i) + "\n");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  log->Stop();
  log->Write("after the stop\n");

  std::istringstream lines(ReadFile(path));
  std::vector<int> next(kThreads, 0);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    int thread = -1;
    int number = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &thread, &number), 2) << line;
    ASSERT_EQ(number, next[static_cast<std::size_t>(thread)]++) << "out of order: " << line;
    ++count;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

TEST(LogWriter, ReopensItsPathAfterARotation) {
  TemporaryDirectory directory;
  const std::string path = directory.File("access.log");
  StatusOr<std::unique_ptr<LogWriter>> opened = LogWriter::OpenFile(path);
  ASSERT_TRUE(opened.ok()) << opened.status().message();
  std::unique_ptr<LogWriter> log = std::move(opened).value();
  log->Write("before\n");
  log->Reopen();  // the same file, opened again: nothing changes
  log->Write("still before\n");
  // Wait until both lines are out, then rotate as logrotate does.
  for (int i = 0; i < 500 && ReadFile(path).size() < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(std::rename(path.c_str(), (path + ".1").c_str()), 0);
  log->Reopen();
  log->Write("after\n");
  log->Stop();
  EXPECT_EQ(ReadFile(path + ".1"), "before\nstill before\n");
  EXPECT_EQ(ReadFile(path), "after\n");
}

TEST(LogWriter, DropsAndCountsLinesWhileTheOutputIsStuck) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  LogWriter log(pipeFds[1]);
  // Nobody reads the pipe: the writer thread blocks once it is full, and the
  // buffer fills behind it; writing must go on returning at once.
  const std::string line(1023, 'x');
  const int lines = static_cast<int>(2 * LogWriter::kMaxBufferedBytes / 1024);
  for (int i = 0; i < lines; ++i) log.Write(line + "\n");
  std::thread reader([fd = pipeFds[0]] {
    char buffer[65536];
    std::string tail;
    while (true) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      tail.append(buffer, static_cast<std::size_t>(got));
      if (tail.size() > 4096) tail.erase(0, tail.size() - 4096);
    }
    EXPECT_THAT(tail, HasSubstr("log lines dropped"));
  });
  log.Stop();
  close(pipeFds[1]);
  reader.join();
  close(pipeFds[0]);
}

TEST(LogWriter, RefusesAPathItCannotOpen) {
  const StatusOr<std::unique_ptr<LogWriter>> log =
      LogWriter::OpenFile("/nonexistent-folder/access.log");
  ASSERT_FALSE(log.ok());
  EXPECT_THAT(log.status().message(), HasSubstr("/nonexistent-folder/access.log"));
}

}  // namespace
}  // namespace lumerin
