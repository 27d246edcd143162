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

// Commits of many long links each, so that the WAL grows by dozens of pages
// a commit; Committed() sees the WAL's length after every one.
class WalGrowth : public ::testing::Test {
 protected:
  static constexpr int kCommits = 250;
  static constexpr int kLinksPerCommit = 60;

  void SetUp() override {
    StatusOr<std::unique_ptr<SqliteDatabase>> writer =
        SqliteDatabase::Open(path_, SqliteDatabase::Access::kReadWrite);
    ASSERT_TRUE(writer.ok());
    writer_ = std::move(writer).value();
  }

  // Runs the commits; the WAL's length after each.
  std::vector<int> CommitAll(const std::function<SqliteDatabase::WalCopy(int)>& alsoTell) {
    std::vector<int> lengths;
    writer_->HandOverCheckpoints([&](int walPages) {
      lengths.push_back(walPages);
      return alsoTell(walPages);
    });
    const std::string tail(1800, 'A');
    for (int commit = 0; commit < kCommits; ++commit) {
      EXPECT_TRUE(writer_->Begin().ok());
      for (int link = 0; link < kLinksPerCommit; ++link) {
        const std::string code = "c" + std::to_string(commit * kLinksPerCommit + link);
        EXPECT_TRUE(writer_->Insert(code, "http://txt1?" + code + tail).ok());
      }
      EXPECT_TRUE(writer_->Commit().ok());
    }
    return lengths;
  }

  TemporaryDirectory directory_;
  const std::string path_ = directory_.File("links.db");
  std::unique_ptr<SqliteDatabase> writer_;
};

TEST_F(WalGrowth, CommitsHandedOverNeverCheckpointThemselves) {
  const std::vector<int> lengths = CommitAll([](int) { return SqliteDatabase::WalCopy::kNone; });
  ASSERT_EQ(lengths.size(), static_cast<std::size_t>(kCommits));
  EXPECT_TRUE(std::is_sorted(lengths.begin(), lengths.end()));
  EXPECT_GT(lengths.back(), 5 * SqliteCheckpointer::kWalPagesTrigger);
}

TEST_F(WalGrowth, TheCheckpointerLetsTheWalStartAgainAndLosesNothing) {
  StatusOr<std::unique_ptr<SqliteDatabase>> connection =
      SqliteDatabase::Open(path_, SqliteDatabase::Access::kReadWrite);
  ASSERT_TRUE(connection.ok());
  std::vector<std::string> failures;
  SqliteCheckpointer checkpointer(std::move(connection).value(),
                                  [&](const std::string& message) { failures.push_back(message); });
  const std::vector<int> lengths =
      CommitAll([&checkpointer](int walPages) { return checkpointer.Committed(walPages); });
  checkpointer.Stop();
  EXPECT_TRUE(failures.empty()) << failures.front();
  // The WAL started again from its beginning again and again, where
  // without a checkpointer it only grows (above). How short it stays under
  // a steady load is measured by tools/bench_service.sh, not here: this
  // load is far heavier than the service's and the machine may be busy.
  int restarts = 0;
  for (std::size_t i = 1; i < lengths.size(); ++i) restarts += lengths[i] < lengths[i - 1] ? 1 : 0;
  EXPECT_GE(restarts, 3);

  writer_.reset();
  StatusOr<std::unique_ptr<SqliteDatabase>> reader =
      SqliteDatabase::Open(path_, SqliteDatabase::Access::kReadOnly);
  ASSERT_TRUE(reader.ok());
  EXPECT_EQ((*reader)->CountLinks().value(), kCommits * kLinksPerCommit);
}

// Stands for another connection's checkpoint under way: holds the WAL's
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

TEST_F(WalGrowth, PastItsLimitTheWalIsCopiedOnceACheckpointUnderWayHasEnded) {
  constexpr int kLimit = 100;
  CheckpointUnderWay other(path_ + "-shm");
  ASSERT_TRUE(other.held());
  std::thread ender([&other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    other.End();
  });
  const std::vector<int> lengths = CommitAll([](int walPages) {
    return walPages >= kLimit ? SqliteDatabase::WalCopy::kRestWaiting
                              : SqliteDatabase::WalCopy::kNone;
  });
  ender.join();

  // The commit that took the WAL past the limit waited for the lock and
  // copied the WAL, which then started again: it never grew by more than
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
