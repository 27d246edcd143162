#include "service/store/sqlite/sqlite_batch_writer.h"

#include "service/store/short_code.h"

namespace lumerin {
namespace {

// Drawn codes collide only when the store is crowded; after this many
// collisions in a row at one length the next attempts draw one character more.
constexpr int kDrawsPerLength = 4;
constexpr int kMaxDraws = 16;

}  // namespace

BatchWriter::BatchWriter(std::unique_ptr<LinkDatabase> database, std::unique_ptr<LogSync> logSync,
                         FailureLog failureLog)
    : database_(std::move(database)),
      logSync_(std::move(logSync)),
      failureLog_(std::move(failureLog)),
      writes_(failureLog_) {
  syncer_ = std::thread([this] { RunSyncer(); });
  writer_ = std::thread([this] { RunWriter(); });
}

BatchWriter::~BatchWriter() { Close(); }

void BatchWriter::Submit(CreateRequest request, CreateDone done) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopping_ && !brokenForGood_.load()) {
      queue_.push_back(Job{std::move(request), std::move(done)});
      wake_.notify_one();
      return;
    }
  }
  done(CreateResult{CreateOutcome::kUnavailable, {}});
}

void BatchWriter::Stop() {
  std::lock_guard<std::mutex> stopLock(stopMutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  // The writer commits what is queued and tells the syncer it has ended;
  // the syncer answers the last batches and ends too.
  if (writer_.joinable()) writer_.join();
  if (syncer_.joinable()) syncer_.join();
}

void BatchWriter::Close() {
  Stop();
  std::lock_guard<std::mutex> stopLock(stopMutex_);
  database_.reset();
  logSync_.reset();
}

void BatchWriter::RunWriter() {
  while (true) {
    std::vector<Job> batch;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) break;  // stopping, and everything committed
      while (!queue_.empty() && batch.size() < kMaxBatch) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    CommitBatch(std::move(batch));
  }
  {
    std::lock_guard<std::mutex> lock(syncMutex_);
    writerEnded_ = true;
  }
  syncWake_.notify_one();
}

void BatchWriter::CommitBatch(std::vector<Job> batch) {
  if (brokenForGood_.load()) {
    AnswerUnavailable(batch);
    return;
  }
  std::vector<CreateResult> results(batch.size());
  Status status = database_->Begin();
  for (std::size_t i = 0; i < batch.size() && status.ok(); ++i) {
    status = Apply(batch[i].request, &results[i]);
  }
  if (status.ok()) status = database_->Commit();
  if (!status.ok()) {
    writes_.Failed(status.message(), database_->LastFailureRefusesWrites());
    database_->Rollback();
    AnswerUnavailable(batch);
    return;
  }
  Committed committed{std::move(batch), std::move(results)};
  bool moreWaiting = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    moreWaiting = !queue_.empty();
  }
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

void BatchWriter::RunSyncer() {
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

void BatchWriter::SyncAndAnswer(std::deque<Committed>& batches) {
  // One sync for every batch committed since the last one.
  Status status = logSync_->Sync();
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

void BatchWriter::AnswerUnavailable(std::vector<Job>& jobs) {
  for (Job& job : jobs) job.done(CreateResult{CreateOutcome::kUnavailable, {}});
}

Status BatchWriter::CheckFile() {
  if (brokenForGood_.load()) {
    return Status::Error("creates are refused until the service restarts");
  }
  Status status = database_->CheckStillAtPath();
  if (!status.ok()) BreakForGood(status.message());
  return status;
}

void BatchWriter::BreakForGood(const std::string& reason) {
  if (!brokenForGood_.exchange(true) && failureLog_) {
    failureLog_(reason + "; creates are refused until the service restarts");
  }
}

Status BatchWriter::Apply(const CreateRequest& request, CreateResult* result) {
  if (!request.alias.empty()) {
    std::optional<std::string> holder;
    if (Status status = database_->FindUrl(request.alias, &holder); !status.ok()) return status;
    if (holder.has_value()) {
      *result = *holder == request.url ? CreateResult{CreateOutcome::kStored, request.alias}
                                       : CreateResult{CreateOutcome::kAliasTaken, {}};
      return Status();
    }
    bool inserted = false;
    if (Status status = database_->Insert(request.alias, request.url, &inserted); !status.ok()) {
      return status;
    }
    *result = CreateResult{CreateOutcome::kStored, request.alias};
    return Status();
  }

  const std::int64_t urlHash = database_->HashOf(request.url);
  std::optional<std::string> existing;
  if (Status status = database_->FindCode(request.url, urlHash, &existing); !status.ok()) {
    return status;
  }
  if (existing.has_value()) {
    *result = CreateResult{CreateOutcome::kStored, std::move(*existing)};
    return Status();
  }
  std::string code;
  for (int draw = 0; draw < kMaxDraws; ++draw) {
    const std::size_t length = kDrawnCodeLength + static_cast<std::size_t>(draw / kDrawsPerLength);
    if (Status status = codes_.Draw(length, &code); !status.ok()) {
      if (failureLog_) failureLog_(status.message());
      break;
    }
    bool inserted = false;
    if (Status status = database_->Insert(code, request.url, urlHash, &inserted); !status.ok()) {
      return status;
    }
    if (inserted) {
      *result = CreateResult{CreateOutcome::kStored, std::move(code)};
      return Status();
    }
  }
  *result = CreateResult{CreateOutcome::kUnavailable, {}};
  return Status();
}

}  // namespace lumerin
