// The progress line a long shorten or restore keeps on standard error while
// it runs: "parts 12 of 151, 1.4 s", rewritten in place.
#ifndef LUMERIN_CLI_PROGRESS_LINE_H_
#define LUMERIN_CLI_PROGRESS_LINE_H_

#include <chrono>
#include <mutex>

namespace lumerin {

class ProgressLine {
 public:
  // Shows nothing unless `enabled` (the caller decides: stderr is a
  // terminal and --quiet was not given). The clock starts here.
  explicit ProgressLine(bool enabled);
  // Clears the line if one was shown.
  ~ProgressLine();

  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Rewrites the line; callable from any thread. A transfer of one request
  // shows no line.
  void Update(int done, int total);

 private:
  const bool enabled_;
  const std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  bool shown_ = false;  // guarded by mutex_
};

}  // namespace lumerin

#endif  // LUMERIN_CLI_PROGRESS_LINE_H_
