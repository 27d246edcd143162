// Copies the write-ahead log (WAL) into the database file from a thread and a
// connection of its own, so that commits do not pay for it.
//
// The writer's connection hands its checkpoints over
// (SqliteDatabase::HandOverCheckpoints) and reports the WAL's length after
// each commit to Committed(). A PASSIVE checkpoint runs as soon as the WAL
// reaches kWalPagesTrigger pages, and otherwise every kInterval while
// anything was committed since the last one; it never waits for readers or
// the writer, and is repeated while the writer added much during it.
//
// The WAL starts again from its beginning only at a transaction that
// begins with it wholly copied, which a writer that never pauses never lets
// a checkpoint beside it achieve. So once the bulk is copied and at most
// kCatchUpPages remain, the writer is asked to copy the rest itself right
// after its next commit, before it begins another: a short copy now and
// then, where SQLite's own checkpoint copies the whole WAL inside a commit.
// The WAL thus stays within a small multiple of kWalPagesTrigger under a
// steady write load. Past kWalPagesLimit the writer copies the WAL itself
// after every commit, and first waits for a copy of the checkpointer's to
// end (the catch-up gives way to it instead, as SQLite's own checkpoint
// would). So the WAL stays within kWalPagesLimit and one commit also when
// the disk is slower than the writer, unless a copy of the checkpointer's
// takes longer than the busy timeout.
#ifndef LUMERIN_SERVICE_STORE_SQLITE_SQLITE_CHECKPOINTER_H_
#define LUMERIN_SERVICE_STORE_SQLITE_SQLITE_CHECKPOINTER_H_

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "service/store/link_store.h"
#include "service/store/sqlite/sqlite_database.h"
#include "service/threads/stoppable_threads.h"

namespace lumerin {

class SqliteCheckpointer {
 public:
  // About 1.6 MiB of WAL at 4 KiB pages. Each checkpoint ends with a sync of
  // the database, which the WAL's syncs (and so the answers to creates) wait
  // behind on the disk; small checkpoints keep those waits short.
  static constexpr int kWalPagesTrigger = 400;
  static constexpr std::chrono::milliseconds kInterval{500};
  static constexpr int kCatchUpPages = 64;
  // A WAL this long means the checkpointer has fallen behind (a machine too
  // busy to run its thread, or a slow disk): the writer then copies the WAL
  // itself after every commit, as SQLite would, waiting for the
  // checkpointer's copy to end first.
  static constexpr int kWalPagesLimit = 16 * kWalPagesTrigger;

  // Starts the thread over `database`, a read-write connection on the
  // writer's file that the checkpointer owns and uses from its thread only.
  // Failed checkpoints are reported to `failureLog` when set.
  SqliteCheckpointer(std::unique_ptr<SqliteDatabase> database, FailureLog failureLog);

  SqliteCheckpointer(const SqliteCheckpointer&) = delete;
  SqliteCheckpointer& operator=(const SqliteCheckpointer&) = delete;

  // Stop()s.
  ~SqliteCheckpointer();

  // Tells of a commit that left the WAL `walPages` long, and says what of
  // the WAL the committing connection is to copy now (see above).
  // Thread-safe; never waits for a checkpoint.
  [[nodiscard]] SqliteDatabase::WalCopy Committed(int walPages);

  // Ends the thread and closes the connection (before the writer closes,
  // so the writer's close is the last and removes the WAL). Idempotent.
  void Stop();

 private:
  void Run();
  // Copies the WAL until at most kCatchUpPages are left; false when it
  // could not (a failure, or a writer that outran it).
  bool CopyBulk();

  std::unique_ptr<SqliteDatabase> database_;  // the checkpointer thread only
  FailureLog failureLog_;

  std::mutex mutex_;
  std::condition_variable wake_;
  int walPages_ = 0;       // at the last commit, 0 once checkpointed; guarded
  bool catchUp_ = false;   // the writer is to copy the rest; guarded
  bool stopping_ = false;  // guarded by mutex_

  StoppableThreads thread_;
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_SQLITE_SQLITE_CHECKPOINTER_H_
