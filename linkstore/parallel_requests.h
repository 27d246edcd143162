// Running a transfer's requests a bounded number at a time, results kept in
// request order, the first failure or a stop ending the start of new ones.
//
// One RequestRun object (inside RunRequests) owns the shared state of a run
// behind one mutex: the next request to start, the results by index and the
// failure; the progress count has an owner of its own, ProgressReport, shared
// by all the runs of one transfer.
#ifndef LUMERIN_LINKSTORE_PARALLEL_REQUESTS_H_
#define LUMERIN_LINKSTORE_PARALLEL_REQUESTS_H_

#include <functional>
#include <mutex>
#include <vector>

#include "base/status.h"
#include "linkstore/link_service.h"
#include "linkstore/transfer.h"

namespace lumerin {

// Counts the requests of one transfer that are done and tells the caller's
// callback, one call at a time, from whichever thread finished a request.
class ProgressReport {
 public:
  explicit ProgressReport(std::function<void(int done, int total)> callback);

  // Sets the number of requests in all and tells (done, total).
  void SetTotal(int total);
  // Counts one more request done and tells (done, total).
  void AddDone();

 private:
  std::mutex mutex_;
  const std::function<void(int, int)> callback_;
  int done_ = 0;   // guarded by mutex_
  int total_ = 0;  // guarded by mutex_
};

// A request of a run: the index-th one, sent under `control`.
using IndexedRequest = std::function<LinkAnswer(int index, const RequestControl& control)>;

// The outcome of RunRequests.
struct RunResult {
  // The value of every request by index, when all succeeded.
  std::vector<Text> values;
  // The failure of the lowest-numbered request that failed (or kCancelled,
  // kDeadlineExceeded for the first one not started because of a stop or
  // the deadline); success when all succeeded.
  Status failure;
  // Its index, or -1.
  int failedIndex = -1;
};

// Sends requests 0 to count - 1 in order of their index, at most
// options.parallelism at a time (on threads of its own beside the calling
// one), each retried while the service is busy (busy_retry.h). Each request
// may take options.requestDeadline, and no more than is left until
// options.deadline. Before each new request the stop token and the deadline
// are checked; once a request has failed, a stop is requested or the
// deadline has passed, no new one starts, and those in flight finish (a stop
// abandons them too). Every success adds one to `progress`. Returns when
// every started request has ended.
[[nodiscard]] RunResult RunRequests(int count, const TransferOptions& options,
                                    ProgressReport& progress, const IndexedRequest& request);

}  // namespace lumerin

#endif  // LUMERIN_LINKSTORE_PARALLEL_REQUESTS_H_
