// The one writer of the link store: creates are queued and committed in
// batches.
//
// Each create waits in a queue; the writer thread takes everything waiting
// (up to a bound), applies it inside one transaction and commits it with one
// fsync, and only then tells each create its result. Throughput thus grows
// with the number of creates waiting, and an answer with a code always means
// the link is on disk.
//
// Within a batch the creates are applied in order on one connection, so two
// creates of one long URL, in one batch or not, get the same code. When the
// transaction fails (disk full, I/O error) every create of that batch is told
// kUnavailable and nothing of it is stored; the writer carries on with the
// next batch, so creates work again once the cause is gone.
//
// One failure does not pass: the database file vanishing from its path
// (deleted, moved, or replaced by another file). Whatever is committed then
// goes into a file nobody will open again, so before and after each commit
// the writer checks that its file is still at its path; once it is not, the
// batch is told kUnavailable, the writer counts as unhealthy, and every
// later create is told kUnavailable at once, until the service restarts on
// a file that is there.
#ifndef LUMERIN_SERVICE_BATCH_WRITER_H_
#define LUMERIN_SERVICE_BATCH_WRITER_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/code_generator.h"
#include "service/link_database.h"
#include "service/link_store.h"

namespace lumerin {

class BatchWriter {
 public:
  // The largest batch; bounds the time one transaction holds the write lock.
  static constexpr std::size_t kMaxBatch = 512;

  // Starts the writer thread over `database`, a read-write connection that
  // the writer owns from now on and uses from its own thread only. Failed
  // batches are reported to `failureLog` (on the writer thread) when set.
  BatchWriter(std::unique_ptr<LinkDatabase> database, FailureLog failureLog);

  BatchWriter(const BatchWriter&) = delete;
  BatchWriter& operator=(const BatchWriter&) = delete;

  // Stop()s.
  ~BatchWriter();

  // Queues `request`; `done` is called with its result once its batch has
  // committed (or failed). Thread-safe.
  void Submit(CreateRequest request, CreateDone done);

  // Commits and answers every create queued so far, then ends the writer
  // thread. Later Submits are answered kUnavailable at once. The database
  // stays open until Close(). Idempotent; thread-safe.
  void Stop();

  // Stop()s, then closes the database. When no other connection is open on
  // the file, closing checkpoints the log into it and removes the -wal and
  // -shm files, so close the readers first. Idempotent; thread-safe.
  void Close();

  // False once the database file has vanished from its path. Thread-safe.
  [[nodiscard]] bool healthy() const { return !fileLost_.load(); }

 private:
  struct Job {
    CreateRequest request;
    CreateDone done;
  };

  void Run();
  void CommitBatch(std::vector<Job>& batch);
  // Applies one create inside the open transaction. A failed Status aborts
  // the batch; a create that cannot be served alone gets kUnavailable.
  Status Apply(const CreateRequest& request, CreateResult* result);
  // Fails, and marks the writer unhealthy, once the file has vanished.
  Status CheckFile();

  std::unique_ptr<LinkDatabase> database_;
  FailureLog failureLog_;
  CodeGenerator codes_;  // writer thread only

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;  // guarded by mutex_
  bool stopping_ = false;  // guarded by mutex_
  std::atomic<bool> fileLost_{false};

  std::mutex stopMutex_;  // serialises Stop()
  std::thread thread_;
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_BATCH_WRITER_H_
