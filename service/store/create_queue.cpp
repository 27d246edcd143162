/*
 * Queues create jobs from submitting threads for a consumer that takes them in batches of at most
 * kMaxBatch. A Submit after Stop answers kUnavailable at once. TakeBatch returns nullopt only when
 * the queue is stopped and empty, so jobs queued before Stop are still handed out. The timed
 * TakeBatch can return an empty batch when the time runs out.
 */
#include "service/store/create_queue.h"

namespace lumerin {

void AnswerUnavailable(std::vector<CreateJob>& jobs) {
  for (CreateJob& job : jobs) job.done(CreateResult{CreateOutcome::kUnavailable, {}});
}

void CreateQueue::Submit(CreateRequest request, CreateDone done) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopped_) {
      jobs_.push_back(CreateJob{std::move(request), std::move(done)});
      wake_.notify_one();
      return;
    }
  }
  // Called after the lock is released, so a done that calls back into the queue cannot deadlock on
  // mutex_.
  done(CreateResult{CreateOutcome::kUnavailable, {}});
}

std::optional<std::vector<CreateJob>> CreateQueue::TakeBatch() {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait(lock, [this] { return stopped_ || !jobs_.empty(); });
  return TakeLocked();
}

std::optional<std::vector<CreateJob>> CreateQueue::TakeBatch(Clock::time_point until) {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait_until(lock, until, [this] { return stopped_ || !jobs_.empty(); });
  return TakeLocked();
}

std::optional<std::vector<CreateJob>> CreateQueue::TakeLocked() {
  // Jobs left at Stop still come out in batches until the queue is empty.
  if (stopped_ && jobs_.empty()) return std::nullopt;
  std::vector<CreateJob> batch;
  // Oldest first; jobs past kMaxBatch wait for the next take.
  while (!jobs_.empty() && batch.size() < kMaxBatch) {
    batch.push_back(std::move(jobs_.front()));
    jobs_.pop_front();
  }
  return batch;
}

bool CreateQueue::HasWaiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !jobs_.empty();
}

void CreateQueue::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  wake_.notify_all();
}

}  // namespace lumerin
