/*
 * Tests LogWriter end to end against real files, pipes, /dev/full and, when run as root, a small
 * tmpfs. It checks that every line from many threads arrives whole and in order, and that Reopen
 * follows a renamed file or keeps the old one. It checks that lines dropped or lost to a failing
 * output are counted in the log and told to the notice callback once each way. It checks that size
 * rotation and a deleted file move the descriptors to a new file, with Eventually polling for the
 * writer thread's effects.
 */
#include "service/accesslog/log_writer.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/files/temporary_directory.h"

namespace lumerin {
namespace {

using ::testing::HasSubstr;
using testsupport::TemporaryDirectory;

// A missing file reads as an empty string, which lets callers join the contents of a path and its
// .1 without checking either.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(LogWriter, WritesEveryLineOfEveryThreadWholeByStop) {
  TemporaryDirectory directory;
  const std::string path = directory.File("access.log");
  StatusOr<std::unique_ptr<LogWriter>> opened = LogWriter::OpenFile(path, nullptr);
  ASSERT_TRUE(opened.ok()) << opened.status().message();
  std::unique_ptr<LogWriter> log = std::move(opened).value();
  constexpr int kThreads = 4;
  constexpr int kLines = 5000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread numbers its own lines from 0, so order can be checked per thread while threads
    // interleave.
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kLines; ++i) {
        log->Write("thread " + std::to_string(t) + " line " + std::to_string(i) + "\n");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  log->Stop();
  // Written after Stop, this line must be dropped; the exact count of 20000 below shows it never
  // reached the file.
  log->Write("after the stop\n");

  std::istringstream lines(ReadFile(path));
  std::vector<int> next(kThreads, 0);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    int thread = -1;
    int number = -1;
    // A torn or merged line fails this parse.
    ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &thread, &number), 2) << line;
    ASSERT_EQ(number, next[static_cast<std::size_t>(thread)]++) << "out of order: " << line;
    ++count;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

TEST(LogWriter, ReopensItsPathAfterARotation) {
  TemporaryDirectory directory;
  const std::string path = directory.File("access.log");
  StatusOr<std::unique_ptr<LogWriter>> opened = LogWriter::OpenFile(path, nullptr);
  ASSERT_TRUE(opened.ok()) << opened.status().message();
  std::unique_ptr<LogWriter> log = std::move(opened).value();
  log->Write("before\n");
  ASSERT_TRUE(log->Reopen().ok());  // the same file, opened again: nothing changes
  log->Write("still before\n");
  // Wait until both lines are out, then rotate as logrotate does.
  for (int i = 0; i < 500 && ReadFile(path).size() < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(std::rename(path.c_str(), (path + ".1").c_str()), 0);
  // The rename leaves the writer on the .1 file until Reopen opens a new one at the path.
  ASSERT_TRUE(log->Reopen().ok());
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
  // 16384 lines of 1024 bytes make 16 MiB, twice the 8 MiB buffer limit, so lines must be dropped
  // even before the pipe fills.
  const int lines = static_cast<int>(2 * LogWriter::kMaxBufferedBytes / 1024);
  for (int i = 0; i < lines; ++i) log.Write(line + "\n");
  // The reader starts only after all writes, so the dropping happened while the pipe was stuck. It
  // keeps the last 4096 bytes because the lost-line count is written after the last lines, when
  // the writer ends.
  std::thread reader([fd = pipeFds[0]] {
    char buffer[65536];
    std::string tail;
    while (true) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      tail.append(buffer, static_cast<std::size_t>(got));
      if (tail.size() > 4096) tail.erase(0, tail.size() - 4096);
    }
    EXPECT_THAT(tail, HasSubstr("lines lost: the log could not keep up"));
  });
  // Stop must flush into the pipe, which works only because the reader now drains it.
  log.Stop();
  close(pipeFds[1]);
  reader.join();
  close(pipeFds[0]);
}

TEST(LogWriter, RefusesAPathItCannotOpen) {
  const StatusOr<std::unique_ptr<LogWriter>> log =
      LogWriter::OpenFile("/nonexistent-folder/access.log", nullptr);
  ASSERT_FALSE(log.ok());
  EXPECT_THAT(log.status().message(), HasSubstr("/nonexistent-folder/access.log"));
}

// What a writer tells its operator, kept for a test.
class Notices {
 public:
  LogNotice Sink() {
    // The callback captures this, so the Notices must outlive the writer.
    return [this](const std::string& message) {
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.push_back(message);
    };
  }
  std::vector<std::string> messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  bool Has(const std::string& part) const {
    for (const std::string& message : messages()) {
      if (message.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
};

// Waits up to 10 s for `predicate`.
template <typename Predicate>
bool Eventually(Predicate predicate) {
  for (int i = 0; i < 1000 && !predicate(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return predicate();
}

TEST(LogWriter, TellsOnceWhenTheOutputFailsHoweverManyWritesFail) {
  // Every write to /dev/full fails with ENOSPC.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  Notices notices;
  {
    LogWriter log(full, "access log /dev/full", notices.Sink());
    for (int round = 0; round < 5; ++round) {
      for (int i = 0; i < 60; ++i) log.Write("line\n");
      // Each round is written (and fails) on its own.
      std::this_thread::sleep_for(LogWriter::kGatherTime * 4);
    }
  }
  ::close(full);
  // The writer is destroyed before this, so no notice can come later.
  ASSERT_EQ(notices.messages().size(), 1u);
  EXPECT_THAT(notices.messages()[0], HasSubstr("cannot write the access log /dev/full"));
  EXPECT_THAT(notices.messages()[0], HasSubstr("No space left on device"));
}

// A small tmpfs of its own, mounted for the test (root only).
class SmallDisk {
 public:
  SmallDisk()
      : mounted_(::mount("lumerin-test", directory_.path().c_str(), "tmpfs", 0,
                         "size=64k,mode=0700") == 0) {}
  ~SmallDisk() {
    // The unmount happens before the TemporaryDirectory member is destroyed, which comes after
    // this body.
    if (mounted_) ::umount2(directory_.path().c_str(), MNT_DETACH);
  }
  [[nodiscard]] bool mounted() const { return mounted_; }
  [[nodiscard]] std::string File(const std::string& name) const { return directory_.File(name); }

 private:
  TemporaryDirectory directory_;
  bool mounted_;
};

// Fills the disk holding `path` up with it; true when it is full.
bool FillUp(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string block(4096, 'f');
  ssize_t written = 0;
  while ((written = ::write(fd, block.data(), block.size())) > 0) {
  }
  // Only ENOSPC counts as full; any other stop gives false.
  const bool full = written < 0 && errno == ENOSPC;
  ::close(fd);
  return full;
}

TEST(LogWriter, CountsTheLinesADiskFullLosesAndSaysSoWhereTheyWereLost) {
  SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  const std::string path = disk.File("access.log");
  Notices notices;
  StatusOr<std::unique_ptr<LogWriter>> opened = LogWriter::OpenFile(path, notices.Sink());
  ASSERT_TRUE(opened.ok()) << opened.status().message();
  std::unique_ptr<LogWriter> log = std::move(opened).value();
  // The disk is filled after the log file is opened, so opening succeeds and the writes fail.
  ASSERT_TRUE(FillUp(disk.File("filler")));
  constexpr int kWhileFull = 300;
  constexpr int kAfter = 20;
  for (int i = 0; i < kWhileFull; ++i) log->Write("line " + std::to_string(i) + "\n");
  // The test waits until a write has failed before space is freed, so some lines are surely lost.
  ASSERT_TRUE(Eventually([&] { return notices.Has("cannot write"); }));
  // Freeing the filler lets the next writes succeed, which must bring the count line and the
  // recovery notice.
  std::filesystem::remove(disk.File("filler"));
  for (int i = kWhileFull; i < kWhileFull + kAfter; ++i) {
    log->Write("line " + std::to_string(i) + "\n");
  }
  log->Stop();

  // Every line is in the file whole, or counted as lost; the count stands
  // before the lines written after the gap.
  std::istringstream lines(ReadFile(path));
  const std::regex whole("line ([0-9]+)");
  const std::regex count("linkd: access log .*: ([0-9]+) lines lost: No space left on device");
  std::set<int> found;
  int lost = 0;
  bool countSeen = false;
  std::string line;
  std::smatch match;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, match, whole)) {
      EXPECT_TRUE(found.insert(std::stoi(match[1])).second) << line;
      if (std::stoi(match[1]) >= kWhileFull) {
        // Lines written after space returned must come after a count line.
        EXPECT_TRUE(countSeen) << "after the gap: " << line;
      }
    } else if (std::regex_match(line, match, count)) {
      lost += std::stoi(match[1]);
      countSeen = true;
    }
  }
  EXPECT_GT(lost, 0);
  // Every one of the 320 lines is either found or counted lost.
  EXPECT_EQ(static_cast<int>(found.size()) + lost, kWhileFull + kAfter);
  for (int i = kWhileFull; i < kWhileFull + kAfter; ++i) EXPECT_EQ(found.count(i), 1u) << i;
  EXPECT_TRUE(notices.Has("is written again; " + std::to_string(lost) + " lines were lost"))
      << ::testing::PrintToString(notices.messages());
  EXPECT_EQ(notices.messages().size(), 2u) << ::testing::PrintToString(notices.messages());
}

TEST(LogWriter, ReopenThatFailsKeepsTheOldFileAndSaysWhy) {
  TemporaryDirectory directory;
  const std::filesystem::path folder = directory.path() / "logs";
  std::filesystem::create_directory(folder);
  const std::string path = (folder / "access.log").string();
  StatusOr<std::unique_ptr<LogWriter>> opened = LogWriter::OpenFile(path, nullptr);
  ASSERT_TRUE(opened.ok()) << opened.status().message();
  std::unique_ptr<LogWriter> log = std::move(opened).value();
  log->Write("before\n");
  // Moving the folder leaves the open descriptor on the file but no directory at the path, so
  // Reopen fails.
  std::filesystem::rename(folder, directory.path() / "moved");
  const Status reopened = log->Reopen();
  EXPECT_THAT(reopened.message(), HasSubstr("cannot reopen the access log " + path));
  EXPECT_THAT(reopened.message(), HasSubstr("lines go on"));
  log->Write("after\n");
  log->Stop();
  // Both lines went to the one file, now under the moved folder.
  EXPECT_EQ(ReadFile((directory.path() / "moved" / "access.log").string()), "before\nafter\n");
}

TEST(LogWriter, RotatesADescriptorsFileBySizeKeepingOneEarlierFile) {
  TemporaryDirectory directory;
  const std::string path = directory.File("lumerin-linkd.log");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const int second = ::dup(fd);  // as stdout and stderr share the file
  ASSERT_GE(second, 0);
  {
    // Both descriptors are handed to the rotation, fd first, so its file is the one measured.
    LogWriter log(fd, "log", nullptr, SizeRotation(path, 1000, {fd, second}));
    for (int i = 0; i < 25; ++i) {
      const std::string marker = "line " + std::to_string(i) + " ";
      // Each line is 100 bytes: the marker, x padding up to 99, and a newline, so ten lines fill
      // the 1000-byte limit.
      log.Write(marker + std::string(99 - marker.size(), 'x') + "\n");
      // One by one: each write is followed by a look at the size.
      ASSERT_TRUE(Eventually([&] {
        return (ReadFile(path) + ReadFile(path + ".1")).find(marker) != std::string::npos;
      }));
    }
  }
  // Whatever was written last is at the path, the file before it in .1; no
  // file has grown far past the limit.
  EXPECT_TRUE(std::filesystem::exists(path + ".1"));
  // 1100 allows one 100-byte line past the limit.
  EXPECT_LE(std::filesystem::file_size(path + ".1"), 1100u);
  EXPECT_LE(std::filesystem::file_size(path), 1100u);
  // Only one earlier file is kept, since each rotation replaces .1.
  EXPECT_FALSE(std::filesystem::exists(path + ".2"));
  // Both descriptors follow the new file.
  ASSERT_EQ(::write(second, "stdout\n", 7), 7);
  EXPECT_THAT(ReadFile(path), ::testing::EndsWith("stdout\n"));
  ::close(fd);
  ::close(second);
}

TEST(LogWriter, ALogFileDeletedUnderItIsOpenedAgain) {
  TemporaryDirectory directory;
  const std::string path = directory.File("lumerin-linkd.log");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  {
    // A 1 MiB limit is never reached here, so only the deleted-file case can act.
    LogWriter log(fd, "log", nullptr, SizeRotation(path, 1 << 20, {fd}));
    log.Write("first\n");
    ASSERT_TRUE(Eventually([&] { return ReadFile(path) == "first\n"; }));
    std::filesystem::remove(path);
    // This line goes to the deleted file; the rotation check after it finds nothing at the path
    // and opens a new file there.
    log.Write("second\n");
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(path); }));
    log.Write("third\n");
  }
  // Only the line written after the new file opened is in it.
  EXPECT_EQ(ReadFile(path), "third\n");
  // Nothing was renamed, since the file at the path was gone.
  EXPECT_FALSE(std::filesystem::exists(path + ".1"));
  ::close(fd);
}

}  // namespace
}  // namespace lumerin
