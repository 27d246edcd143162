#include "service/store/create_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace lumerin {
namespace {

CreateRequest Request(int n) { return CreateRequest{"http://txt1?" + std::to_string(n), ""}; }

TEST(CreateQueue, HandsOutBatchesInOrderBoundedByTheLargestBatch) {
  CreateQueue queue;
  const int total = static_cast<int>(CreateQueue::kMaxBatch) + 3;
  for (int n = 0; n < total; ++n) queue.Submit(Request(n), [](CreateResult) {});
  std::optional<std::vector<CreateJob>> first = queue.TakeBatch();
  ASSERT_TRUE(first.has_value());
  ASSERT_EQ(first->size(), CreateQueue::kMaxBatch);
  EXPECT_TRUE(queue.HasWaiting());
  std::optional<std::vector<CreateJob>> second = queue.TakeBatch();
  ASSERT_TRUE(second.has_value());
  ASSERT_EQ(second->size(), 3u);
  for (std::size_t i = 0; i < first->size(); ++i)
    EXPECT_EQ((*first)[i].request.url, Request(static_cast<int>(i)).url);
  EXPECT_EQ(second->back().request.url, Request(total - 1).url);
  EXPECT_FALSE(queue.HasWaiting());
  // Nothing queued and the time already past: an empty batch, not the end.
  std::optional<std::vector<CreateJob>> none = queue.TakeBatch(CreateQueue::Clock::now());
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST(CreateQueue, AfterStopRefusesNewCreatesAtOnceButHandsOutTheQueuedOnes) {
  CreateQueue queue;
  queue.Submit(Request(1), [](CreateResult) {});
  queue.Stop();
  std::optional<CreateOutcome> refused;
  queue.Submit(Request(2), [&refused](CreateResult result) { refused = result.outcome; });
  EXPECT_EQ(refused, CreateOutcome::kUnavailable);
  std::optional<std::vector<CreateJob>> last = queue.TakeBatch();
  ASSERT_TRUE(last.has_value());
  ASSERT_EQ(last->size(), 1u);
  EXPECT_EQ(last->front().request.url, Request(1).url);
  EXPECT_FALSE(queue.TakeBatch().has_value());
  EXPECT_FALSE(queue.TakeBatch(CreateQueue::Clock::now()).has_value());
}

TEST(CreateQueue, ManySubmittersAndWritersTakeEveryCreateExactlyOnce) {
  CreateQueue queue;
  constexpr int kSubmitters = 4;
  constexpr int kEach = 2000;
  std::mutex takenMutex;
  std::multiset<std::string> taken;
  std::vector<std::thread> writers;
  for (int w = 0; w < 2; ++w) {
    writers.emplace_back([&] {
      while (std::optional<std::vector<CreateJob>> batch = queue.TakeBatch()) {
        std::lock_guard<std::mutex> lock(takenMutex);
        for (CreateJob& job : *batch) taken.insert(job.request.url);
      }
    });
  }
  std::vector<std::thread> submitters;
  for (int s = 0; s < kSubmitters; ++s) {
    submitters.emplace_back([&queue, s] {
      for (int n = 0; n < kEach; ++n) queue.Submit(Request(s * kEach + n), [](CreateResult) {});
    });
  }
  for (std::thread& submitter : submitters) submitter.join();
  queue.Stop();
  for (std::thread& writer : writers) writer.join();
  ASSERT_EQ(taken.size(), static_cast<std::size_t>(kSubmitters * kEach));
  for (int n = 0; n < kSubmitters * kEach; ++n) EXPECT_EQ(taken.count(Request(n).url), 1u);
}

}  // namespace
}  // namespace lumerin
