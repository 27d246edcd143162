/*
 * Exercises SqliteBatchWriter on a real database file in a temporary directory. BatchWriting gives
 * the writer the WalSync its own connection hands over, then checks codes, aliases and what Stop()
 * drains, reading the file back through a separate read-only connection. FailingSync gives the
 * writer a WalSync over a pipe, so every sync fails, and checks that no create is then answered
 * with a code. Answers arrive through callbacks on the writer's or the syncer's thread, so each
 * test waits on promises or counters before it asserts.
 */
#include "service/store/sqlite/sqlite_batch_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "service/store/short_code.h"
#include "testsupport/files/temporary_directory.h"

namespace lumerin {
namespace {

using testsupport::TemporaryDirectory;

class BatchWriting : public ::testing::Test {
 protected:
  // The connection must hand its WAL syncs over through DeferWalSync before the writer takes it. A
  // null failure log means failed batches are reported nowhere.
  void SetUp() override {
    StatusOr<std::unique_ptr<SqliteDatabase>> database =
        SqliteDatabase::Open(path_, SqliteDatabase::Access::kReadWrite);
    ASSERT_TRUE(database.ok());
    StatusOr<std::unique_ptr<WalSync>> walSync = (*database)->DeferWalSync();
    ASSERT_TRUE(walSync.ok());
    writer_ = std::make_unique<SqliteBatchWriter>(std::move(database).value(),
                                                  std::move(walSync).value(), nullptr);
  }

  // Blocks until the callback has run. Capturing the promise by reference holds because get()
  // cannot return before set_value has been called.
  CreateResult CreateAndWait(const std::string& url, const std::string& alias = "") {
    std::promise<CreateResult> result;
    writer_->Submit({url, alias}, [&](CreateResult r) { result.set_value(std::move(r)); });
    return result.get_future().get();
  }

  // Uses a fresh read-only connection, so it sees only what the writer committed. It returns -1
  // when opening or counting fails, so the comparison fails instead of passing by chance.
  std::int64_t StoredCount() {
    StatusOr<std::unique_ptr<SqliteDatabase>> reader =
        SqliteDatabase::Open(path_, SqliteDatabase::Access::kReadOnly);
    if (!reader.ok()) return -1;
    const StatusOr<std::int64_t> count = (*reader)->CountLinks();
    EXPECT_TRUE(count.ok());
    return count.ok() ? *count : -1;
  }

  TemporaryDirectory directory_;
  const std::string path_ = directory_.File("links.db");
  std::unique_ptr<SqliteBatchWriter> writer_;
};

// Thread t sends its i-th create for URL (t + i) % 5. Each thread cycles evenly through all five
// URLs, so every URL gets 48 of the 240 creates, spread across threads and batches.
TEST_F(BatchWriting, GivesEachUrlOneCodeUnderConcurrentSubmits) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 60;
  constexpr int kUrls = 5;
  std::mutex mutex;
  std::map<int, std::vector<CreateResult>> results;  // by URL number
  std::vector<std::promise<void>> finished(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // The counter is shared with the callbacks because they may run after this thread's loop has
      // ended. The answer that brings it to zero fulfils finished[t].
      auto left = std::make_shared<std::atomic<int>>(kPerThread);
      for (int i = 0; i < kPerThread; ++i) {
        const int urlNumber = (t + i) % kUrls;
        writer_->Submit({"http://txt1?" + std::to_string(urlNumber), ""},
                        [&, t, left, urlNumber](CreateResult r) {
                          {
                            std::lock_guard<std::mutex> lock(mutex);
                            results[urlNumber].push_back(std::move(r));
                          }
                          if (--*left == 0) finished[t].set_value();
                        });
      }
    });
  }
  // Joining only ends the submitting; answers may still be pending, so each thread's promise is
  // awaited as well.
  for (std::thread& thread : threads) thread.join();
  for (std::promise<void>& done : finished) done.get_future().wait();

  // Every answer of a URL must carry that URL's first code. There must be five distinct codes and
  // five rows, so repeated creates added no rows.
  ASSERT_EQ(results.size(), static_cast<std::size_t>(kUrls));
  std::set<std::string> codes;
  for (const auto& [urlNumber, urlResults] : results) {
    for (const CreateResult& result : urlResults) {
      ASSERT_EQ(result.outcome, CreateOutcome::kStored);
      EXPECT_EQ(result.code, urlResults.front().code) << "url " << urlNumber;
    }
    codes.insert(urlResults.front().code);
  }
  EXPECT_EQ(codes.size(), static_cast<std::size_t>(kUrls)) << "distinct URLs, distinct codes";
  EXPECT_EQ(StoredCount(), kUrls);
}

TEST_F(BatchWriting, AliasNamesTheCodeOfItsUrlOnly) {
  const CreateResult drawn = CreateAndWait("http://txt1?01");
  ASSERT_EQ(drawn.outcome, CreateOutcome::kStored);
  // A create without an alias gets a drawn code of kDrawnCodeLength characters.
  ASSERT_EQ(drawn.code.size(), kDrawnCodeLength);

  struct Step {
    const char* name;
    std::string url;
    std::string alias;
    CreateOutcome outcome;
    std::string code;
  };
  // The steps run in order and each relies on the state left by the ones before it.
  const std::vector<Step> steps = {
      {"free alias for a URL with a code", "http://txt1?01", "first_alias", CreateOutcome::kStored,
       "first_alias"},
      {"the URL keeps its first code", "http://txt1?01", "", CreateOutcome::kStored, drawn.code},
      {"same alias, same URL again", "http://txt1?01", "first_alias", CreateOutcome::kStored,
       "first_alias"},
      {"alias of another URL", "http://txt1?02", "first_alias", CreateOutcome::kAliasTaken, ""},
      {"drawn code asked for as alias", "http://txt1?02", drawn.code, CreateOutcome::kAliasTaken,
       ""},
      {"alias for a new URL", "http://txt1?02", "Second", CreateOutcome::kStored, "Second"},
      {"the alias is the new URL's code", "http://txt1?02", "", CreateOutcome::kStored, "Second"},
  };
  for (const Step& step : steps) {
    const CreateResult result = CreateAndWait(step.url, step.alias);
    EXPECT_EQ(result.outcome, step.outcome) << step.name;
    EXPECT_EQ(result.code, step.code) << step.name;
  }
  // Three rows: the drawn code and first_alias for the first URL, and Second for the second. The
  // refused aliases stored nothing.
  EXPECT_EQ(StoredCount(), 3);
}

TEST_F(BatchWriting, StopStoresEveryQueuedCreateThenRefuses) {
  constexpr int kCreates = 200;
  std::vector<CreateResult> results(kCreates);
  for (int i = 0; i < kCreates; ++i) {
    // Nothing waits between submits, so these creates pile up in the queue and can be committed in
    // shared batches.
    writer_->Submit({"http://txt1?" + std::to_string(i), ""},
                    [&results, i](CreateResult r) { results[i] = std::move(r); });
  }
  // Stop() joins both threads, so every callback has written its slot before the results are read
  // here.
  writer_->Stop();
  for (const CreateResult& result : results) EXPECT_EQ(result.outcome, CreateOutcome::kStored);
  EXPECT_EQ(StoredCount(), kCreates);

  bool answered = false;
  // The callback runs inside Submit on this thread, which is why a plain bool is enough.
  writer_->Submit({"http://txt1?late", ""}, [&](CreateResult r) {
    answered = true;
    EXPECT_EQ(r.outcome, CreateOutcome::kUnavailable);
  });
  EXPECT_TRUE(answered) << "a create after Stop() is answered at once";
}

// Same as the fixture helper, for FailingSync, which has none.
CreateResult CreateAndWait(SqliteBatchWriter& writer, const std::string& url) {
  std::promise<CreateResult> result;
  writer.Submit({url, ""}, [&](CreateResult r) { result.set_value(std::move(r)); });
  return result.get_future().get();
}

// A writer on a real database whose WAL sync fails as a disk's might:
// fdatasync refuses a pipe. Failures reported go to `failures`.
class FailingSync : public ::testing::Test {
 protected:
  void SetUp() override {
    StatusOr<std::unique_ptr<SqliteDatabase>> database =
        SqliteDatabase::Open(directory_.File("links.db"), SqliteDatabase::Access::kReadWrite);
    ASSERT_TRUE(database.ok());
    // Its commits no longer sync the WAL; the failing sync below stands in.
    ASSERT_TRUE((*database)->DeferWalSync().ok());
    // Only the read end is passed to WalSync::Adopt, so the write end is closed here.
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    close(pipeFds[1]);
    // The failure log can be called from either of the writer's threads, so failures_ is appended
    // under mutex_.
    writer_ = std::make_unique<SqliteBatchWriter>(std::move(database).value(),
                                                  WalSync::Adopt(pipeFds[0], "the failing log"),
                                                  [this](const std::string& message) {
                                                    std::lock_guard<std::mutex> lock(mutex_);
                                                    failures_.push_back(message);
                                                  });
  }

  TemporaryDirectory directory_;
  std::mutex mutex_;
  std::vector<std::string> failures_;  // guarded by mutex_
  std::unique_ptr<SqliteBatchWriter> writer_;
};

TEST_F(FailingSync, AFailedSyncIsNeverAnsweredWithACodeAndStopsCreatesForGood) {
  // The first sync fails, so this create is refused and the writer is broken for good.
  EXPECT_EQ(CreateAndWait(*writer_, "http://txt1?FIRST").outcome, CreateOutcome::kUnavailable);
  EXPECT_FALSE(writer_->healthy());
  // Refused before it reaches the WAL: a later sync that succeeded would
  // not say whether what the failed one held ever reached the disk.
  bool refusedAtOnce = false;
  writer_->Submit({"http://txt1?LATER", ""}, [&refusedAtOnce](CreateResult result) {
    refusedAtOnce = result.outcome == CreateOutcome::kUnavailable;
  });
  EXPECT_TRUE(refusedAtOnce);
  // The lock is taken because failures_ is written from the writer's threads.
  std::lock_guard<std::mutex> lock(mutex_);
  ASSERT_FALSE(failures_.empty());
  // The message names the WalSync by the name given to Adopt and says that creates stay refused.
  EXPECT_NE(failures_.front().find("cannot sync the write-ahead log the failing log"),
            std::string::npos)
      << failures_.front();
  EXPECT_NE(failures_.front().find("refused until the service restarts"), std::string::npos);
}

// Creates arriving together are committed while an earlier batch syncs, so
// they reach the sync by the other path than a lone create: none of them
// may be answered with a code either.
TEST_F(FailingSync, NoCreateOfABurstIsAnsweredWithACode) {
  // 8 threads of 25 creates each make 200 creates that arrive together.
  constexpr int kThreads = 8;
  constexpr int kCreatesPerThread = 25;
  std::vector<std::future<CreateResult>> answers;
  std::vector<std::promise<CreateResult>> promises(kThreads * kCreatesPerThread);
  for (auto& promise : promises) answers.push_back(promise.get_future());
  {
    // The jthreads join at the end of this block, so every create has been submitted before any
    // answer is awaited.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([this, t, &promises] {
        for (int i = 0; i < kCreatesPerThread; ++i) {
          const int n = t * kCreatesPerThread + i;
          writer_->Submit({"http://txt1?BURST" + std::to_string(n), ""},
                          [&promises, n](CreateResult r) {
                            // Each n belongs to exactly one create, so each promise is set once.
                            promises[static_cast<std::size_t>(n)].set_value(std::move(r));
                          });
        }
      });
    }
  }
  for (auto& answer : answers) EXPECT_EQ(answer.get().outcome, CreateOutcome::kUnavailable);
  EXPECT_FALSE(writer_->healthy());
}

}  // namespace
}  // namespace lumerin
