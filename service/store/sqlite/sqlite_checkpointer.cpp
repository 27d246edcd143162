#include "service/store/sqlite/sqlite_checkpointer.h"

namespace lumerin {

Checkpointer::Checkpointer(std::unique_ptr<LinkDatabase> database, FailureLog failureLog)
    : database_(std::move(database)), failureLog_(std::move(failureLog)) {
  thread_ = std::thread([this] { Run(); });
}

Checkpointer::~Checkpointer() { Stop(); }

LinkDatabase::LogCopy Checkpointer::Committed(int logPages) {
  std::lock_guard<std::mutex> lock(mutex_);
  logPages_ = logPages;
  if (logPages >= kLogPagesLimit) {
    catchUp_ = false;
    return LinkDatabase::LogCopy::kRestWaiting;
  }
  if (catchUp_) {
    catchUp_ = false;
    return LinkDatabase::LogCopy::kRest;
  }
  if (logPages >= kLogPagesTrigger) wake_.notify_one();
  return LinkDatabase::LogCopy::kNone;
}

void Checkpointer::Stop() {
  std::lock_guard<std::mutex> stopLock(stopMutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  database_.reset();
}

void Checkpointer::Run() {
  while (true) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait_for(lock, kInterval,
                     [this] { return stopping_ || logPages_ >= kLogPagesTrigger; });
      if (stopping_) return;
      if (logPages_ == 0) continue;  // nothing committed since the last one
      logPages_ = 0;
    }
    const bool bulkCopied = CopyBulk();
    std::lock_guard<std::mutex> lock(mutex_);
    catchUp_ = bulkCopied;
  }
}

bool Checkpointer::CopyBulk() {
  constexpr int kMaxRounds = 8;
  for (int round = 0; round < kMaxRounds; ++round) {
    int logPages = 0;
    int copiedPages = 0;
    if (Status status = database_->CheckpointPassive(&logPages, &copiedPages); !status.ok()) {
      if (failureLog_) failureLog_(status.message());
      return false;
    }
    // (Both are -1 when the writer was copying the rest at that moment.)
    if (logPages - copiedPages <= kCatchUpPages) return true;
  }
  return false;
}

}  // namespace lumerin
