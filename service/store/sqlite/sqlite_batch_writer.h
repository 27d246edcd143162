// The one writer of the link store: creates are queued and committed in
// batches, and answered once a sync of the WAL has made them durable.
//
// Two threads form a pipeline. The writer takes everything waiting (up to a
// bound), applies it inside one transaction and commits it to the write-ahead
// log (WAL) without waiting for the disk, then hands the batch to the syncer
// and goes on with the next. The syncer makes the WAL durable with one
// fdatasync for every batch committed since its last one, and only then tells
// each create its result. An answer with a code thus always means the link is
// on disk, while the disk's latency is spent applying the next batch instead
// of idling. When nothing is waiting to be applied and the syncer is idle, the
// writer syncs and answers the batch itself: a lone create then waits for no
// second thread to wake.
//
// Within a batch the creates are applied in order on one connection, so two
// creates of one long URL, in one batch or not, get the same code. When the
// transaction fails (disk full, I/O error) every create of that batch is told
// kUnavailable and nothing of it is stored; the writer carries on with the
// next batch, so creates work again once the cause is gone. A failure the
// database gives when it refuses writes (read-only, permission denied) makes
// the writer unhealthy until a batch is stored again (write_health.h); the
// log gets one line when batches begin to fail and one when they succeed
// again, not one per batch.
//
// Two failures do not pass. The database file vanishing from its path
// (deleted, moved, or replaced by another file): whatever is committed then
// goes into a file nobody will open again, so after each sync, before any
// batch it covers is answered, the thread that synced checks that the file
// is still at its path.
// And a failed sync of the WAL: what it held may never reach the disk, and
// a later sync would not say so. In both cases the batches not yet answered
// are told kUnavailable, the writer counts as unhealthy, and every later
// create is told kUnavailable at once, until the service restarts. The links
// of a batch refused after its commit may still be in the WAL: a query may
// find them and, after the restart, a create of the same URL may get that
// code back; none of them was ever answered with a code.
#ifndef LUMERIN_SERVICE_STORE_SQLITE_SQLITE_BATCH_WRITER_H_
#define LUMERIN_SERVICE_STORE_SQLITE_SQLITE_BATCH_WRITER_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "service/store/code_generator.h"
#include "service/store/create_queue.h"
#include "service/store/link_store.h"
#include "service/store/sqlite/sqlite_database.h"
#include "service/store/sqlite/sqlite_wal_sync.h"
#include "service/store/write_health.h"
#include "service/threads/stoppable_threads.h"

namespace lumerin {

class SqliteBatchWriter {
 public:
  // Starts the writer and the syncer over `database`, a read-write
  // connection whose commits `walSync` makes durable
  // (SqliteDatabase::DeferWalSync). The writer owns both from now on and uses
  // the connection from its own thread only. Failed batches are reported to
  // `failureLog` (on either thread) when set.
  SqliteBatchWriter(std::unique_ptr<SqliteDatabase> database, std::unique_ptr<WalSync> walSync,
                    FailureLog failureLog);

  SqliteBatchWriter(const SqliteBatchWriter&) = delete;
  SqliteBatchWriter& operator=(const SqliteBatchWriter&) = delete;

  // Stop()s.
  ~SqliteBatchWriter();

  // Queues `request`; `done` is called with its result, on the syncer's or
  // the writer's thread, once its batch is durable (or failed).
  // Thread-safe.
  void Submit(CreateRequest request, CreateDone done);

  // Commits, syncs and answers every create queued so far, then ends both
  // threads. Later Submits are answered kUnavailable at once. The database
  // stays open until Close(). Idempotent; thread-safe.
  void Stop();

  // Stop()s, then closes the database. When no other connection is open on
  // the file, closing checkpoints the WAL into it and removes the -wal and
  // -shm files, so close the readers first. Idempotent; thread-safe.
  void Close();

  // False once creates can no longer be stored safely, and while the
  // database refuses writes (see above). Thread-safe.
  [[nodiscard]] bool healthy() const { return !brokenForGood_.load() && writes_.healthy(); }

 private:
  // A batch committed to the WAL and waiting for a sync.
  struct Committed {
    std::vector<CreateJob> jobs;
    std::vector<CreateResult> results;
  };

  void RunWriter();
  void RunSyncer();
  // Syncs the WAL, checks the file, and answers `batches`: each create its
  // result, or kUnavailable when either failed.
  void SyncAndAnswer(std::deque<Committed>& batches);
  // Applies and commits `batch`; syncs and answers it here or hands it to
  // the syncer (see above), or answers it kUnavailable when the transaction
  // failed.
  void CommitBatch(std::vector<CreateJob> batch);
  // Applies one create inside the open transaction and gives its result. A
  // failure aborts the batch; a create that cannot be served alone gets
  // kUnavailable.
  StatusOr<CreateResult> Apply(const CreateRequest& request);
  // Fails once the file has vanished, marking the writer broken for good.
  Status CheckFile();
  // Marks the writer broken for good, telling the operator why (once).
  void BreakForGood(const std::string& reason);

  std::unique_ptr<SqliteDatabase> database_;
  std::unique_ptr<WalSync> walSync_;
  FailureLog failureLog_;
  CodeGenerator codes_;  // writer thread only

  CreateQueue queue_;

  std::mutex syncMutex_;
  std::condition_variable syncWake_;
  std::deque<Committed> unsynced_;  // guarded by syncMutex_
  bool writerEnded_ = false;        // guarded by syncMutex_
  bool syncerBusy_ = false;         // guarded by syncMutex_

  std::atomic<bool> brokenForGood_{false};
  WriteHealth writes_;

  StoppableThreads threads_;  // the writer, then the syncer
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_SQLITE_SQLITE_BATCH_WRITER_H_
