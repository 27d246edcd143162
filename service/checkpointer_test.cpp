#include "service/checkpointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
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
  std::vector<int> CommitAll(const std::function<bool(int)>& alsoTell) {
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
  const std::vector<int> lengths = CommitAll([](int) { return false; });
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

}  // namespace
}  // namespace lumerin
