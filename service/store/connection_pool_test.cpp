/*
 * Tests the connection pool with connections that count how many were opened and how many are
 * still alive. The first test has four threads borrow and give back 500 times each, then checks
 * reuse, Close and reopening. The second uses an opener that fails once and then numbers its
 * connections, to follow which one each borrow gets.
 */
#include "service/store/connection_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace lumerin {
namespace {

// A connection that counts how many were opened and how many are open.
struct Counted {
  struct Counts {
    // Atomic, because connections are built and destroyed on several threads.
    std::atomic<int> opened{0};
    std::atomic<int> open{0};
  };
  explicit Counted(Counts& shared) : counts(shared) {
    ++counts.opened;
    ++counts.open;
  }
  ~Counted() { --counts.open; }
  Counts& counts;
};

ConnectionPool<Counted>::Opener CountingOpener(Counted::Counts& counts) {
  return [&counts]() -> StatusOr<std::unique_ptr<Counted>> {
    return std::make_unique<Counted>(counts);
  };
}

TEST(ConnectionPool, ReusesGivenBackConnectionsAndOpensNoMoreThanAreBorrowedAtOnce) {
  Counted::Counts counts;
  ConnectionPool<Counted> pool(CountingOpener(counts));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        StatusOr<std::unique_ptr<Counted>> connection = pool.Borrow();
        ASSERT_TRUE(connection.ok());
        pool.GiveBack(std::move(connection).value());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Each thread holds at most one connection at a time, so four threads need at most four.
  EXPECT_LE(counts.opened.load(), 4);
  // A connection given back and never destroyed stays open.
  EXPECT_EQ(counts.open.load(), counts.opened.load());  // all idle, none lost
  pool.Close();
  // Close destroys the idle connections, and here every connection is idle.
  EXPECT_EQ(counts.open.load(), 0);
  // After Close() a lookup opens anew.
  StatusOr<std::unique_ptr<Counted>> again = pool.Borrow();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(counts.open.load(), 1);
}

TEST(ConnectionPool, AFailedOpenIsTheBorrowersFailureAndABrokenConnectionIsNotKept) {
  int attempts = 0;
  ConnectionPool<int> pool([&attempts]() -> StatusOr<std::unique_ptr<int>> {
    // Only the first open fails; later ones return the attempt number.
    if (++attempts == 1) return Status::Error("database is down");
    return std::make_unique<int>(attempts);
  });
  const StatusOr<std::unique_ptr<int>> failed = pool.Borrow();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.status().message(), "database is down");
  StatusOr<std::unique_ptr<int>> broken = pool.Borrow();
  ASSERT_TRUE(broken.ok());
  // The earlier failure left nothing behind, so this is a fresh open, number 2.
  EXPECT_EQ(**broken, 2);
  // Not given back: the next borrower gets a new one.
  StatusOr<std::unique_ptr<int>> next = pool.Borrow();
  ASSERT_TRUE(next.ok());
  // Connection 2 was never given back, so the pool has none idle and opens number 3.
  EXPECT_EQ(**next, 3);
  pool.GiveBack(std::move(next).value());
  StatusOr<std::unique_ptr<int>> reused = pool.Borrow();
  ASSERT_TRUE(reused.ok());
  // The connection given back last comes out first.
  EXPECT_EQ(**reused, 3);
}

}  // namespace
}  // namespace lumerin
