#include "service/store/sqlite/sqlite_batch_writer.h"

#include "service/store/code_rules.h"

namespace lumerin {

SqliteBatchWriter::SqliteBatchWriter(std::unique_ptr<SqliteDatabase> database,
                                     std::unique_ptr<WalSync> walSync, FailureLog failureLog)
    : database_(std::move(database)),
      walSync_(std::move(walSync)),
      failureLog_(std::move(failureLog)),
      writes_(failureLog_) {
  threads_.Start([this] { RunWriter(); });
  threads_.Start([this] { RunSyncer(); });
}

SqliteBatchWriter::~SqliteBatchWriter() { Close(); }

void SqliteBatchWriter::Submit(CreateRequest request, CreateDone done) {
  if (brokenForGood_.load()) {
    done(CreateResult{CreateOutcome::kUnavailable, {}});
    return;
  }
  queue_.Submit(std::move(request), std::move(done));
}

void SqliteBatchWriter::Stop() {
  // The writer commits what is queued and tells the syncer it has ended;
  // the syncer answers the last batches and ends too.
  threads_.StopAndJoin([this] { queue_.Stop(); });
}

void SqliteBatchWriter::Close() {
  threads_.StopAndJoin([this] { queue_.Stop(); },
                       [this] {
                         database_.reset();
                         walSync_.reset();
                       });
}

void SqliteBatchWriter::RunWriter() {
  while (std::optional<std::vector<CreateJob>> batch = queue_.TakeBatch()) {
    CommitBatch(std::move(*batch));
  }
  {
    std::lock_guard<std::mutex> lock(syncMutex_);
    writerEnded_ = true;
  }
  syncWake_.notify_one();
}

void SqliteBatchWriter::CommitBatch(std::vector<CreateJob> batch) {
  if (brokenForGood_.load()) {
    AnswerUnavailable(batch);
    return;
  }
  std::vector<CreateResult> results(batch.size());
  Status status = database_->Begin();
  for (std::size_t i = 0; i < batch.size() && status.ok(); ++i) {
    StatusOr<CreateResult> result = Apply(batch[i].request);
    if (result.ok()) {
      results[i] = std::move(result).value();
    } else {
      status = result.status();
    }
  }
  if (status.ok()) status = database_->Commit();
  if (!status.ok()) {
    writes_.Failed(status.message(), database_->LastFailureRefusesWrites());
    database_->Rollback();
    AnswerUnavailable(batch);
    return;
  }
  Committed committed{std::move(batch), std::move(results)};
  const bool moreWaiting = queue_.HasWaiting();
  bool syncHere = false;
  {
    std::lock_guard<std::mutex> lock(syncMutex_);
    // With nothing to commit meanwhile, handing the batch over would only
    // add a thread's wake-up to its answer; the sync is then done here. The
    // syncer is idle and nothing waits for it, so no sync runs beside this
    // one, and the next batch waits for it to end.
    syncHere = !moreWaiting && !syncerBusy_ && unsynced_.empty();
    if (!syncHere) unsynced_.push_back(std::move(committed));
  }
  if (!syncHere) {
    syncWake_.notify_one();
    return;
  }
  std::deque<Committed> lone;
  lone.push_back(std::move(committed));
  SyncAndAnswer(lone);
}

void SqliteBatchWriter::RunSyncer() {
  while (true) {
    std::deque<Committed> batches;
    {
      std::unique_lock<std::mutex> lock(syncMutex_);
      syncWake_.wait(lock, [this] { return writerEnded_ || !unsynced_.empty(); });
      if (unsynced_.empty()) return;  // the writer has ended and all is answered
      batches.swap(unsynced_);
      syncerBusy_ = true;
    }
    SyncAndAnswer(batches);
    std::lock_guard<std::mutex> lock(syncMutex_);
    syncerBusy_ = false;
  }
}

void SqliteBatchWriter::SyncAndAnswer(std::deque<Committed>& batches) {
  // One sync for every batch committed since the last one.
  Status status = walSync_->Sync();
  if (!status.ok()) BreakForGood(status.message());
  // A file removed before the sync took the batches with it, whenever they
  // were committed: one check here covers every batch answered.
  if (status.ok()) status = CheckFile();
  if (status.ok()) writes_.Succeeded();
  for (Committed& batch : batches) {
    if (status.ok()) {
      for (std::size_t i = 0; i < batch.jobs.size(); ++i) {
        batch.jobs[i].done(std::move(batch.results[i]));
      }
    } else {
      AnswerUnavailable(batch.jobs);
    }
  }
}

Status SqliteBatchWriter::CheckFile() {
  if (brokenForGood_.load()) {
    return Status::Error("creates are refused until the service restarts");
  }
  Status status = database_->CheckStillAtPath();
  if (!status.ok()) BreakForGood(status.message());
  return status;
}

void SqliteBatchWriter::BreakForGood(const std::string& reason) {
  if (!brokenForGood_.exchange(true) && failureLog_) {
    failureLog_(reason + "; creates are refused until the service restarts");
  }
}

StatusOr<CreateResult> SqliteBatchWriter::Apply(const CreateRequest& request) {
  if (!request.alias.empty()) {
    StatusOr<std::optional<std::string>> holder = database_->FindUrl(request.alias);
    if (!holder.ok()) return holder.status();
    if (std::optional<CreateResult> answer = AliasAnswer(request.url, request.alias, *holder)) {
      return *answer;
    }
    if (StatusOr<bool> inserted = database_->Insert(request.alias, request.url); !inserted.ok()) {
      return inserted.status();
    }
    return CreateResult{CreateOutcome::kStored, request.alias};
  }

  const std::int64_t urlHash = database_->HashOf(request.url);
  StatusOr<std::optional<std::string>> existing = database_->FindCode(request.url, urlHash);
  if (!existing.ok()) return existing.status();
  if (existing->has_value()) return CreateResult{CreateOutcome::kStored, std::move(**existing)};
  bool insertFailed = false;
  StatusOr<std::optional<std::string>> code =
      DrawCode(codes_, [&](const std::string& candidate) -> StatusOr<bool> {
        StatusOr<bool> inserted = database_->Insert(candidate, request.url, urlHash);
        insertFailed = !inserted.ok();
        return inserted;
      });
  if (!code.ok()) {
    // A failed insert aborts the batch; a generator that cannot draw fails
    // this create alone.
    if (insertFailed) return code.status();
    if (failureLog_) failureLog_(code.status().message());
    return CreateResult{CreateOutcome::kUnavailable, {}};
  }
  if (!code->has_value()) return CreateResult{CreateOutcome::kUnavailable, {}};
  return CreateResult{CreateOutcome::kStored, std::move(**code)};
}

}  // namespace lumerin
