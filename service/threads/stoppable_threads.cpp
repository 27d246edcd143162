/*
 * Keeps started threads and ends them by running the caller's stop signal and joining all of them
 * under a mutex, then running an after-join step; joinable() checks make repeated stops and the
 * destructor skip joined threads.
 */
#include "service/threads/stoppable_threads.h"

namespace lumerin {

StoppableThreads::~StoppableThreads() {
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void StoppableThreads::Start(std::function<void()> body) { threads_.emplace_back(std::move(body)); }

void StoppableThreads::StopAndJoin(const std::function<void()>& tellToEnd,
                                   const std::function<void()>& afterJoin) {
  std::lock_guard<std::mutex> lock(stopMutex_);
  tellToEnd();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  if (afterJoin) afterJoin();
}

}  // namespace lumerin
