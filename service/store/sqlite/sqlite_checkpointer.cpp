/*
 * Runs a thread that copies the write-ahead log into the database with passive checkpoints on a
 * connection of its own. Committed(), called by the writing connection after each commit, records
 * the WAL's length, wakes the thread once the trigger is reached, and tells the writer whether to
 * copy the rest itself. walPages_, catchUp_ and stopping_ are shared between that caller and the
 * thread under mutex_.
 */
#include "service/store/sqlite/sqlite_checkpointer.h"

namespace lumerin {

SqliteCheckpointer::SqliteCheckpointer(std::unique_ptr<SqliteDatabase> database,
                                       FailureLog failureLog)
    : database_(std::move(database)), failureLog_(std::move(failureLog)) {
  thread_.Start([this] { Run(); });
}

SqliteCheckpointer::~SqliteCheckpointer() { Stop(); }

SqliteDatabase::WalCopy SqliteCheckpointer::Committed(int walPages) {
  std::lock_guard<std::mutex> lock(mutex_);
  walPages_ = walPages;
  // The limit is tested first and clears any pending catch-up. At 6400 pages (16 × 400),
  // kRestWaiting is returned even when a catch-up was due.
  if (walPages >= kWalPagesLimit) {
    catchUp_ = false;
    return SqliteDatabase::WalCopy::kRestWaiting;
  }
  // The catch-up is a one-time request, cleared once it has been handed to the writer.
  if (catchUp_) {
    catchUp_ = false;
    return SqliteDatabase::WalCopy::kRest;
  }
  if (walPages >= kWalPagesTrigger) wake_.notify_one();
  return SqliteDatabase::WalCopy::kNone;
}

void SqliteCheckpointer::Stop() {
  thread_.StopAndJoin(
      [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        wake_.notify_one();
      },
      [this] { database_.reset(); });
}

void SqliteCheckpointer::Run() {
  while (true) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait_for(lock, kInterval,
                     [this] { return stopping_ || walPages_ >= kWalPagesTrigger; });
      if (stopping_) return;
      // The wait timed out with no commit since the last checkpoint.
      if (walPages_ == 0) continue;  // nothing committed since the last one
      walPages_ = 0;
    }
    const bool bulkCopied = CopyBulk();
    std::lock_guard<std::mutex> lock(mutex_);
    // Set only after a successful bulk copy, so the writer is asked to copy the rest at its next
    // commit.
    catchUp_ = bulkCopied;
  }
}

bool SqliteCheckpointer::CopyBulk() {
  constexpr int kMaxRounds = 8;
  for (int round = 0; round < kMaxRounds; ++round) {
    const StatusOr<SqliteDatabase::Checkpoint> checkpoint = database_->CheckpointPassive();
    if (!checkpoint.ok()) {
      if (failureLog_) failureLog_(checkpoint.status().message());
      return false;
    }
    // (Both are -1 when the writer was copying the rest at that moment.)
    if (checkpoint->walPages - checkpoint->copiedPages <= kCatchUpPages) return true;
  }
  // After eight rounds the writer is still ahead, so no catch-up is requested.
  return false;
}

}  // namespace lumerin
