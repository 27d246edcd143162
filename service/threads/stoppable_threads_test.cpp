/*
 * Tests StoppableThreads with a Workers helper whose threads wait on a condition variable for a
 * stop flag. It checks that every thread has ended by the time afterJoin runs and StopAndJoin
 * returns. It also checks that concurrent and repeated stops each return with all threads joined,
 * each running the stop signal once.
 */
#include "service/threads/stoppable_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace lumerin {
namespace {

// Threads that wait for a flag under a mutex, as the service's workers do,
// and record that they saw it.
class Workers {
 public:
  explicit Workers(int count) {
    for (int i = 0; i < count; ++i) {
      threads_.Start([this] {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate makes a notify sent before this thread waits still end it, since the flag
        // is read under the same mutex.
        wake_.wait(lock, [this] { return stopping_; });
        ++ended_;
      });
    }
  }

  void Stop(const std::function<void()>& afterJoin = {}) {
    threads_.StopAndJoin(
        [this] {
          std::lock_guard<std::mutex> lock(mutex_);
          stopping_ = true;
          ++toldToEnd_;
          wake_.notify_all();
        },
        afterJoin);
  }

  std::atomic<int> ended_{0};
  std::atomic<int> toldToEnd_{0};

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  StoppableThreads threads_;  // last: joined before the state above goes
};

TEST(StoppableThreads, EveryThreadHasEndedWhenStopReturnsAndAfterJoinRunsAfterThem) {
  Workers workers(3);
  int endedWhenAfterJoinRan = -1;
  workers.Stop([&] { endedWhenAfterJoinRan = workers.ended_.load(); });
  EXPECT_EQ(workers.ended_.load(), 3);
  EXPECT_EQ(endedWhenAfterJoinRan, 3);
}

TEST(StoppableThreads, ConcurrentAndRepeatedStopsAllReturnWithTheThreadsJoined) {
  Workers workers(2);
  std::vector<std::thread> stoppers;
  std::atomic<int> sawAllEnded{0};
  for (int i = 0; i < 4; ++i) {
    stoppers.emplace_back([&] {
      workers.Stop();
      if (workers.ended_.load() == 2) ++sawAllEnded;
    });
  }
  for (std::thread& stopper : stoppers) stopper.join();
  workers.Stop();
  EXPECT_EQ(sawAllEnded.load(), 4);
  EXPECT_EQ(workers.ended_.load(), 2);
  // Four concurrent stops plus the final one make five, because tellToEnd runs on every call even
  // when the threads are already joined.
  EXPECT_EQ(workers.toldToEnd_.load(), 5);
}

}  // namespace
}  // namespace lumerin
