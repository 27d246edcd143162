// The creates waiting for a backend's writer threads.
//
// Any thread submits; writer threads take them in batches, in the order
// submitted; Stop() closes the queue. After Stop() a submit is answered
// kUnavailable at once, while the creates already queued are still handed
// out, so a writer that ends only on an empty, stopped queue answers every
// create it accepted.
#ifndef LUMERIN_SERVICE_STORE_CREATE_QUEUE_H_
#define LUMERIN_SERVICE_STORE_CREATE_QUEUE_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "service/store/link_store.h"

namespace lumerin {

// One create and whom to tell its result.
struct CreateJob {
  CreateRequest request;
  CreateDone done;
};

// Tells every create of `jobs` kUnavailable.
void AnswerUnavailable(std::vector<CreateJob>& jobs);

class CreateQueue {
 public:
  using Clock = std::chrono::steady_clock;

  // The largest batch; bounds the time one transaction holds its locks.
  static constexpr std::size_t kMaxBatch = 512;

  // Queues the create, waking one waiting writer; once stopped, calls
  // `done` with kUnavailable on this thread instead. Thread-safe.
  void Submit(CreateRequest request, CreateDone done);

  // Waits for a create or Stop(), then takes up to kMaxBatch creates. Gives
  // nullopt once the queue is stopped and empty: the writer is done.
  // Thread-safe.
  [[nodiscard]] std::optional<std::vector<CreateJob>> TakeBatch();

  // The same, waiting no later than `until`: an empty batch when the time
  // came first.
  [[nodiscard]] std::optional<std::vector<CreateJob>> TakeBatch(Clock::time_point until);

  // True while creates are queued. Thread-safe.
  [[nodiscard]] bool HasWaiting() const;

  // Refuses later submits and wakes every waiting writer. Idempotent;
  // thread-safe.
  void Stop();

 private:
  // Takes a batch; the lock held and the wait over.
  std::optional<std::vector<CreateJob>> TakeLocked();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<CreateJob> jobs_;  // guarded by mutex_
  bool stopped_ = false;        // guarded by mutex_
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_CREATE_QUEUE_H_
