#include "linkstore/parallel_requests.h"

#include <algorithm>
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
      : count_(count), stop_(options.stop), progress_(progress), request_(request) {
    control_.deadline = options.requestDeadline;
    control_.stop = options.stop;
    result_.values.resize(static_cast<std::size_t>(count));
  }

  // Takes requests and sends them until none is left or the run is ending.
  void Work() {
    while (const std::optional<int> index = NextIndex()) {
      LinkAnswer answer = RetryWhileBusy(stop_, [&] { return request_(*index, control_); });
      const bool succeeded = answer.value.ok();
      Finish(*index, std::move(answer));
      if (succeeded) progress_.AddDone();
    }
  }

  RunResult TakeResult() { return std::move(result_); }

 private:
  std::optional<int> NextIndex() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (result_.failedIndex != -1 || next_ == count_) return std::nullopt;
    if (stop_.stop_requested()) {
      RecordFailure(next_, CancelledError("stopped before the request was sent"));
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
    if (result_.failedIndex != -1 && result_.failedIndex < index) return;
    result_.failedIndex = index;
    result_.failure = std::move(failure);
  }

  const int count_;
  const std::stop_token stop_;
  ProgressReport& progress_;
  const IndexedRequest& request_;
  RequestControl control_;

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
    for (int helper = 1; helper < std::min(parallelism, count); ++helper) {
      helpers.emplace_back([&run] { run.Work(); });
    }
    run.Work();
  }
  RunResult result = run.TakeResult();
  if (result.failedIndex != -1) result.values.clear();
  return result;
}

}  // namespace lumerin
