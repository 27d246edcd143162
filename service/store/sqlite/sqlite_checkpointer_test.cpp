#include "service/store/sqlite/sqlite_checkpointer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/files/temporary_directory.h"

namespace lumerin {
namespace {

using testsupport::TemporaryDirectory;

// Commits of many long links each, so that the log grows by dozens of pages
// a commit; Committed() sees the log's length after every one.
class LogGrowth : public ::testing::Test {
 protected:
  static constexpr int kCommits = 250;
  static constexpr int kLinksPerCommit = 60;

  void SetUp() override {
    ASSERT_TRUE(LinkDatabase::Open(path_, LinkDatabase::Access::kReadWrite, &writer_).ok());
  }

  // Runs the commits; the log's length after each.
  std::vector<int> CommitAll(const std::function<LinkDatabase::LogCopy(int)>& alsoTell) {
    std::vector<int> lengths;
    writer_->HandOverCheckpoints([&](int logPages) {
      lengths.push_back(logPages);
      return alsoTell(logPages);
    });
    const std::string tail(1800, 'A');
    for (int commit = 0; commit < kCommits; ++commit) {
      EXPECT_TRUE(writer_->Begin().ok());
      for (int link = 0; link < kLinksPerCommit; ++link) {
        const std::string code = "c" + std::to_string(commit * kLinksPerCommit + link);
        bool inserted = false;
        EXPECT_TRUE(writer_->Insert(code, "http://txt1?" + code + tail, &inserted).ok());
      }
      EXPECT_TRUE(writer_->Commit().ok());
    }
    return lengths;
  }

  TemporaryDirectory directory_;
  const std::string path_ = directory_.File("links.db");
  std::unique_ptr<LinkDatabase> writer_;
};

TEST_F(LogGrowth, CommitsHandedOverNeverCheckpointThemselves) {
  const std::vector<int> lengths = CommitAll([](int) { return LinkDatabase::LogCopy::kNone; });
  ASSERT_EQ(lengths.size(), static_cast<std::size_t>(kCommits));
  EXPECT_TRUE(std::is_sorted(lengths.begin(), lengths.end()));
  EXPECT_GT(lengths.back(), 5 * Checkpointer::kLogPagesTrigger);
}

TEST_F(LogGrowth, TheCheckpointerLetsTheLogStartAgainAndLosesNothing) {
  std::unique_ptr<LinkDatabase> connection;
  ASSERT_TRUE(LinkDatabase::Open(path_, LinkDatabase::Access::kReadWrite, &connection).ok());
  std::vector<std::string> failures;
  Checkpointer checkpointer(std::move(connection),
                            [&](const std::string& message) { failures.push_back(message); });
  const std::vector<int> lengths =
      CommitAll([&checkpointer](int logPages) { return checkpointer.Committed(logPages); });
  checkpointer.Stop();
  EXPECT_TRUE(failures.empty()) << failures.front();
  // The log started again from its beginning again and again, where
  // without a checkpointer it only grows (above). How short it stays under
  // a steady load is measured by tools/bench_service.sh, not here: this
  // load is far heavier than the service's and the machine may be busy.
  int restarts = 0;
  for (std::size_t i = 1; i < lengths.size(); ++i) restarts += lengths[i] < lengths[i - 1] ? 1 : 0;
  EXPECT_GE(restarts, 3);

  writer_.reset();
  std::unique_ptr<LinkDatabase> reader;
  ASSERT_TRUE(LinkDatabase::Open(path_, LinkDatabase::Access::kReadOnly, &reader).ok());
  std::int64_t count = 0;
  ASSERT_TRUE(reader->CountLinks(&count).ok());
  EXPECT_EQ(count, kCommits * kLinksPerCommit);
}

// Stands for another connection's checkpoint under way: holds the log's
// checkpoint lock until End(). SQLite's unix VFS takes that lock as byte 121
// of the -shm file (120 + lock 1); a lock on an open file description
// conflicts with the VFS's own fcntl locks even within one process.
class CheckpointUnderWay {
 public:
  explicit CheckpointUnderWay(const std::string& shmPath)
      : fd_(open(shmPath.c_str(), O_RDWR | O_CLOEXEC)) {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 121;
    lock.l_len = 1;
    held_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  CheckpointUnderWay(const CheckpointUnderWay&) = delete;
  CheckpointUnderWay& operator=(const CheckpointUnderWay&) = delete;
  ~CheckpointUnderWay() { End(); }

  bool held() const { return held_; }
  void End() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool held_ = false;
};

TEST_F(LogGrowth, PastItsLimitTheLogIsCopiedOnceACheckpointUnderWayHasEnded) {
  constexpr int kLimit = 100;
  CheckpointUnderWay other(path_ + "-shm");
  ASSERT_TRUE(other.held());
  std::thread ender([&other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    other.End();
  });
  const std::vector<int> lengths = CommitAll([](int logPages) {
    return logPages >= kLimit ? LinkDatabase::LogCopy::kRestWaiting : LinkDatabase::LogCopy::kNone;
  });
  ender.join();

  // The commit that took the log past the limit waited for the lock and
  // copied the log, which then started again: it never grew by more than
  // a commit or two past the limit. Without the wait it grows by a commit
  // every few milliseconds for as long as the other checkpoint lasts.
  int longestCommit = 0;
  int restarts = 0;
  for (std::size_t i = 1; i < lengths.size(); ++i) {
    if (lengths[i] < lengths[i - 1]) {
      ++restarts;
    } else {
      longestCommit = std::max(longestCommit, lengths[i] - lengths[i - 1]);
    }
  }
  EXPECT_GE(restarts, 1);
  EXPECT_LE(*std::max_element(lengths.begin(), lengths.end()), kLimit + 2 * longestCommit);
}

}  // namespace
}  // namespace lumerin
