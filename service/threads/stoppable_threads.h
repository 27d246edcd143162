// The worker threads of one object, and the one way they end.
//
// An object that runs threads (a writer, a checkpointer, a log writer) keeps
// them here. Its Stop() hands over what tells its threads to end (a flag
// set under the object's own mutex, a queue closed): StopAndJoin() runs
// that once per call, joins every thread, and then runs what must happen
// after the threads are gone (closing a connection they used). Calls are
// serialised, so a second Stop() waits for the first to finish and a
// Close() racing a Stop() never frees what a thread still uses.
#ifndef LUMERIN_SERVICE_THREADS_STOPPABLE_THREADS_H_
#define LUMERIN_SERVICE_THREADS_STOPPABLE_THREADS_H_

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lumerin {

class StoppableThreads {
 public:
  StoppableThreads() = default;
  StoppableThreads(const StoppableThreads&) = delete;
  StoppableThreads& operator=(const StoppableThreads&) = delete;

  // Joins what is still running; the owner must have told its threads to
  // end (its destructor calls its Stop() first).
  ~StoppableThreads();

  // Starts a thread running `body`. Only before the first StopAndJoin().
  void Start(std::function<void()> body);

  // Calls `tellToEnd` (which must make every thread's body return), joins
  // the threads in the order they were started, then calls `afterJoin`
  // when given. Thread-safe; calls run one after another, and every call
  // returns with all threads joined. Not from one of these threads.
  void StopAndJoin(const std::function<void()>& tellToEnd,
                   const std::function<void()>& afterJoin = {});

 private:
  std::mutex stopMutex_;  // serialises StopAndJoin()
  std::vector<std::thread> threads_;
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_THREADS_STOPPABLE_THREADS_H_
