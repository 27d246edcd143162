/*
 * Sends count indexed requests from the calling thread and helper threads, all drawing the next
 * index from one RequestRun under its mutex. Each request goes through RetryWhileBusy, values land
 * at their own index, and the first failure stops new indices from being handed out.
 */
#include "linkstore/parallel_requests.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "linkstore/busy_retry.h"

namespace lumerin {

ProgressReport::ProgressReport(std::function<void(int, int)> callback)
    : callback_(std::move(callback)) {}

void ProgressReport::SetTotal(int total) {
  std::lock_guard<std::mutex> lock(mutex_);
  total_ = total;
  // The callback runs with mutex_ held, so calls never overlap and each one sees done_ and total_
  // in step.
  if (callback_) callback_(done_, total_);
}

void ProgressReport::AddDone() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++done_;
  if (callback_) callback_(done_, total_);
}

namespace {

// The shared state of one run.
class RequestRun {
 public:
  RequestRun(int count, const TransferOptions& options, ProgressReport& progress,
             const IndexedRequest& request)
      : count_(count),
        stop_(options.stop),
        requestDeadline_(options.requestDeadline),
        deadline_(options.deadline),
        progress_(progress),
        request_(request) {
    result_.values.resize(static_cast<std::size_t>(count));
  }

  // Takes requests and sends them until none is left or the run is ending.
  void Work() {
    while (const std::optional<int> index = NextIndex()) {
      // The lambda runs once per attempt, so each retry gets a fresh control with less time left.
      LinkAnswer answer = RetryWhileBusy(stop_, deadline_, [&]() -> LinkAnswer {
        const std::optional<RequestControl> control = ControlNow();
        if (!control) return LinkAnswer{OutOfTime()};
        return request_(*index, *control);
      });
      const bool succeeded = answer.value.ok();
      Finish(*index, std::move(answer));
      if (succeeded) progress_.AddDone();
    }
  }

  RunResult TakeResult() { return std::move(result_); }

 private:
  static Status OutOfTime() { return DeadlineExceededError("the time for the transfer ran out"); }

  // The control of a request starting now: the request deadline, cut to the
  // time left; nullopt when no time is left.
  [[nodiscard]] std::optional<RequestControl> ControlNow() const {
    // Floored to whole milliseconds, so 0.4 ms left counts as none; with 20 s left and a 60 s
    // request deadline the request gets 20 s.
    const auto left =
        std::chrono::floor<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds(0)) return std::nullopt;
    return RequestControl{std::min(requestDeadline_, left), stop_};
  }

  std::optional<int> NextIndex() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Once a failure is recorded no new index is handed out, though requests already sent still
    // finish.
    if (result_.failedIndex != -1 || next_ == count_) return std::nullopt;
    if (stop_.stop_requested()) {
      // The failure is charged to the first index not yet sent; a lower index still in flight may
      // fail later and replace it.
      RecordFailure(next_, CancelledError("stopped before the request was sent"));
      return std::nullopt;
    }
    if (std::chrono::steady_clock::now() >= deadline_) {
      RecordFailure(next_, OutOfTime());
      return std::nullopt;
    }
    return next_++;
  }

  void Finish(int index, LinkAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (answer.value.ok()) {
      result_.values[static_cast<std::size_t>(index)] = std::move(answer.value).value();
    } else {
      RecordFailure(index, answer.value.status());
    }
  }

  // Keeps the failure of the lowest index. Called with mutex_ held.
  void RecordFailure(int index, Status failure) {
    // A failure at index 3 replaces one at 5, while one at 5 leaves 3 in place.
    if (result_.failedIndex != -1 && result_.failedIndex < index) return;
    result_.failedIndex = index;
    result_.failure = std::move(failure);
  }

  const int count_;
  const std::stop_token stop_;
  const std::chrono::milliseconds requestDeadline_;
  const std::chrono::steady_clock::time_point deadline_;
  ProgressReport& progress_;
  const IndexedRequest& request_;

  std::mutex mutex_;
  int next_ = 0;      // guarded by mutex_
  RunResult result_;  // guarded by mutex_
};

}  // namespace

RunResult RunRequests(int count, const TransferOptions& options, ProgressReport& progress,
                      const IndexedRequest& request) {
  RequestRun run(count, options, progress, request);
  const int parallelism = std::clamp(options.parallelism, 1, kMaxParallelism);
  {
    std::vector<std::jthread> helpers;
    // With parallelism 4 and count 2 only one helper starts and the caller is the second worker;
    // with count 0 none start and Work returns at once.
    for (int helper = 1; helper < std::min(parallelism, count); ++helper) {
      helpers.emplace_back([&run] { run.Work(); });
    }
    run.Work();
  }
  // The helpers are jthreads joined at the end of the block above, so every worker has finished
  // before the result is taken.
  RunResult result = run.TakeResult();
  if (result.failedIndex != -1) result.values.clear();
  return result;
}

}  // namespace lumerin
