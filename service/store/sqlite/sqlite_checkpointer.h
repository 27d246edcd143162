// Copies the write-ahead log into the database file from a thread and a
// connection of its own, so that commits do not pay for it.
//
// The writer's connection hands its checkpoints over
// (LinkDatabase::HandOverCheckpoints) and reports the log's length after
// each commit to Committed(). A PASSIVE checkpoint runs as soon as the log
// reaches kLogPagesTrigger pages, and otherwise every kInterval while
// anything was committed since the last one; it never waits for readers or
// the writer, and is repeated while the writer added much during it.
//
// The log starts again from its beginning only at a transaction that
// begins with it wholly copied, which a writer that never pauses never lets
// a checkpoint beside it achieve. So once the bulk is copied and at most
// kCatchUpPages remain, the writer is asked to copy the rest itself right
// after its next commit, before it begins another: a short copy now and
// then, where SQLite's own checkpoint copies the whole log inside a commit.
// The log thus stays within a small multiple of kLogPagesTrigger under a
// steady write load. Past kLogPagesLimit the writer copies the log itself
// after every commit, and first waits for a copy of the checkpointer's to
// end (the catch-up gives way to it instead, as SQLite's own checkpoint
// would). So the log stays within kLogPagesLimit and one commit also when
// the disk is slower than the writer, unless a copy of the checkpointer's
// takes longer than the busy timeout.
#ifndef LUMERIN_SERVICE_STORE_SQLITE_SQLITE_CHECKPOINTER_H_
#define LUMERIN_SERVICE_STORE_SQLITE_SQLITE_CHECKPOINTER_H_

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "service/store/sqlite/sqlite_batch_writer.h"
#include "service/store/sqlite/sqlite_database.h"

namespace lumerin {

class Checkpointer {
 public:
  // About 1.6 MiB of log at 4 KiB pages. Each checkpoint ends with a sync of
  // the database, which the log's syncs (and so the answers to creates) wait
  // behind on the disk; small checkpoints keep those waits short.
  static constexpr int kLogPagesTrigger = 400;
  static constexpr std::chrono::milliseconds kInterval{500};
  static constexpr int kCatchUpPages = 64;
  // A log this long means the checkpointer has fallen behind (a machine too
  // busy to run its thread, or a slow disk): the writer then copies the log
  // itself after every commit, as SQLite would, waiting for the
  // checkpointer's copy to end first.
  static constexpr int kLogPagesLimit = 16 * kLogPagesTrigger;

  // Starts the thread over `database`, a read-write connection on the
  // writer's file that the checkpointer owns and uses from its thread only.
  // Failed checkpoints are reported to `failureLog` when set.
  Checkpointer(std::unique_ptr<LinkDatabase> database, FailureLog failureLog);

  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  // Stop()s.
  ~Checkpointer();

  // Tells of a commit that left the log `logPages` long, and says what of
  // the log the committing connection is to copy now (see above).
  // Thread-safe; never waits for a checkpoint.
  [[nodiscard]] LinkDatabase::LogCopy Committed(int logPages);

  // Ends the thread and closes the connection (before the writer closes,
  // so the writer's close is the last and removes the log). Idempotent.
  void Stop();

 private:
  void Run();
  // Copies the log until at most kCatchUpPages are left; false when it
  // could not (a failure, or a writer that outran it).
  bool CopyBulk();

  std::unique_ptr<LinkDatabase> database_;  // the checkpointer thread only
  FailureLog failureLog_;

  std::mutex mutex_;
  std::condition_variable wake_;
  int logPages_ = 0;       // at the last commit, 0 once checkpointed; guarded
  bool catchUp_ = false;   // the writer is to copy the rest; guarded
  bool stopping_ = false;  // guarded by mutex_

  std::mutex stopMutex_;  // serialises Stop()
  std::thread thread_;
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_SQLITE_SQLITE_CHECKPOINTER_H_
