/*
 * Tracks whether creates are stored as a three-state machine under one mutex. It logs only when
 * the state changes and counts failed batches in between. healthy() reads a separate atomic copy
 * of the refused flag so it never waits on the mutex.
 */
#include "service/store/write_health.h"

namespace lumerin {

void WriteHealth::Failed(const std::string& reason, bool refused, std::size_t batches) {
  std::lock_guard<std::mutex> lock(mutex_);
  failedBatches_ += batches;
  const State now = refused ? State::kRefused : State::kFailing;
  // The count grows even when the kind repeats; only the log line and the flag are skipped, so 100
  // full-disk failures log once.
  if (now == state_) return;
  state_ = now;
  refused_.store(refused);
  if (!log_) return;
  log_(refused ? "creates cannot be stored: " + reason +
                     "; the database refuses writes, so /healthz answers 503 until a write "
                     "succeeds again"
               : "creates cannot be stored: " + reason +
                     "; further failures are counted until a create is stored again");
}

void WriteHealth::Succeeded() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ == State::kWriting) return;
  const std::size_t failed = failedBatches_;
  state_ = State::kWriting;
  failedBatches_ = 0;
  refused_.store(false);
  if (log_) {
    log_("writes succeed again; " + std::to_string(failed) + (failed == 1 ? " batch" : " batches") +
         " of creates failed meanwhile");
  }
}

bool WriteHealth::failing() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_ != State::kWriting;
}

}  // namespace lumerin
