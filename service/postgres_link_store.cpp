/*
 * Stores links in PostgreSQL. One writer thread takes queued create requests in batches and
 * commits each batch as one transaction. Submit queues a job and wakes Run, which drains up to
 * kMaxBatch jobs at a time into CommitBatch. CommitBatch reconnects through a backoff when needed,
 * retries deadlocked or conflicting transactions and calls every job's callback. Inside a
 * transaction ApplyCreate draws random codes and ApplyAlias stores chosen ones, both through the
 * prepared insert that does nothing on conflict. Lookups go round-robin to standby pools and fall
 * back to the primary pool. Stop drains the queue before the thread ends, and Close then drops
 * every connection.
 */
#include "service/postgres_link_store.h"

#include <algorithm>
#include <numeric>

#include "service/short_code.h"

namespace lumerin {
namespace {

using Clock = ReconnectBackoff::Clock;

// How often an idle writer checks that its connection still works.
constexpr auto kIdleCheck = std::chrono::seconds(1);

// Drawn codes collide only when the table is crowded; after this many
// collisions in a row at one length the next attempts draw one character more.
constexpr int kDrawsPerLength = 4;
// Draws 0 to 3 use kDrawnCodeLength, 4 to 7 one more character, and so on. Draw 9 gives 9 / 4 = 2
// extra characters, and draw 15, the last, gives 3.
constexpr int kMaxDraws = 16;

// A batch the server aborted to break a deadlock or a serialisation
// conflict runs again, this often at most.
constexpr int kBatchAttempts = 3;

// Names of the prepared statements. Every writer connection must prepare them, as Open and
// EnsureConnected both do, before Run can use them.
constexpr char kFindUrl[] = "find_url";
constexpr char kFindByKey[] = "find_by_key";
constexpr char kInsert[] = "insert_link";

// The insert's ON CONFLICT DO NOTHING RETURNING code yields one row only when the row was added. A
// clash on any unique column yields zero rows instead of an error, which would abort the
// transaction.
Status PrepareWrites(PostgresConnection& connection) {
  if (Status status = connection.Prepare(kFindUrl, "SELECT url FROM links WHERE code = $1", 1);
      !status.ok()) {
    return status;
  }
  if (Status status =
          connection.Prepare(kFindByKey, "SELECT code, url FROM links WHERE url_key = $1::uuid", 1);
      !status.ok()) {
    return status;
  }
  return connection.Prepare(kInsert,
                            "INSERT INTO links(code, url, url_key) VALUES ($1, $2, $3::uuid) "
                            "ON CONFLICT DO NOTHING RETURNING code",
                            3);
}

bool IsRetryable(const PostgresConnection& connection) {
  const std::string& state = connection.lastErrorState();
  return state == "40P01" || state == "40001";  // deadlock, serialisation failure
}

}  // namespace

// The thread is started last, in the body, once every member it reads has been initialised.
PostgresLinkStore::PostgresLinkStore(const PostgresTarget& target,
                                     const std::vector<std::string>& replicaUris,
                                     UrlKeySecret secret,
                                     std::unique_ptr<PostgresConnection> writerConnection,
                                     FailureLog failureLog)
    : target_(target),
      secret_(secret),
      failureLog_(std::move(failureLog)),
      writer_(std::move(writerConnection)),
      primary_(target) {
  for (const std::string& uri : replicaUris) {
    replicas_.push_back(std::make_unique<PostgresReaderPool>(PostgresTarget(uri)));
  }
  thread_ = std::thread([this] { Run(); });
}

PostgresLinkStore::~PostgresLinkStore() { Close(); }

Status PostgresLinkStore::Open(const std::string& uri, const std::vector<std::string>& replicaUris,
                               FailureLog failureLog, std::unique_ptr<LinkStore>* store) {
  PostgresTarget target(uri);
  std::unique_ptr<PostgresConnection> connection;
  if (Status status = PostgresConnection::Open(target, &connection); !status.ok()) return status;
  UrlKeySecret secret;
  // The schema migration also yields the secret used for keyed URL hashes. A failure is prefixed
  // with the target's description, and *store is left untouched.
  Status status = MigratePostgresSchema(*connection, &secret);
  if (status.ok()) status = PrepareWrites(*connection);
  if (!status.ok()) return Status::Error(target.Describe() + ": " + status.message());
  store->reset(new PostgresLinkStore(target, replicaUris, secret, std::move(connection),
                                     std::move(failureLog)));
  return Status();
}

// After Stop the job is answered at once as unavailable, outside the lock, so the callback never
// runs while mutex_ is held.
void PostgresLinkStore::Submit(CreateRequest request, CreateDone done) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopping_) {
      queue_.push_back(Job{std::move(request), std::move(done)});
      wake_.notify_one();
      return;
    }
  }
  done(CreateResult{CreateOutcome::kUnavailable, {}});
}

// stopMutex_ serialises concurrent Stop and Close calls. The join returns only once Run has found
// the queue empty, so every job queued before stopping_ was set has been committed or refused.
void PostgresLinkStore::Stop() {
  std::lock_guard<std::mutex> stopLock(stopMutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  // A second Stop finds the thread already joined and skips the join.
  if (thread_.joinable()) thread_.join();
}

// The connections are dropped only after the writer thread has been joined, so nothing else is
// using writer_ by then.
void PostgresLinkStore::Close() {
  Stop();
  std::lock_guard<std::mutex> stopLock(stopMutex_);
  writer_.reset();
  primary_.Close();
  for (const std::unique_ptr<PostgresReaderPool>& replica : replicas_) replica->Close();
}

void PostgresLinkStore::Run() {
  std::vector<Job> batch;
  while (true) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // An idle thread wakes every second for a liveness check, and sooner when a disconnected
      // writer's backoff allows the next attempt.
      Clock::time_point wakeAt = Clock::now() + kIdleCheck;
      if (writer_ == nullptr) wakeAt = std::min(wakeAt, writerBackoff_.NextTry());
      wake_.wait_until(lock, wakeAt, [this] { return stopping_ || !queue_.empty(); });
      // Jobs still queued when stopping begins are taken in later rounds. The thread returns only
      // once none are left.
      if (stopping_ && queue_.empty()) return;
      // The lock is released before committing, so Submit can queue more jobs while a batch is in
      // flight.
      while (!queue_.empty() && batch.size() < kMaxBatch) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    if (!batch.empty()) {
      CommitBatch(batch);
      batch.clear();
    } else if (writer_ == nullptr) {
      (void)EnsureConnected();
    } else if (Status status = writer_->Execute("SELECT 1"); !status.ok()) {
      Disconnect(status);
    }
  }
}

bool PostgresLinkStore::EnsureConnected() {
  if (writer_ != nullptr) return true;
  // The backoff limits how often connection attempts are made while the server stays unreachable.
  if (!writerBackoff_.MayTry()) return false;
  std::unique_ptr<PostgresConnection> connection;
  Status status = PostgresConnection::Open(target_, &connection);
  if (status.ok()) status = PrepareWrites(*connection);
  if (!status.ok()) {
    writerBackoff_.Failed();
    if (failureLog_) failureLog_("still no connection: " + status.message());
    return false;
  }
  writer_ = std::move(connection);
  writerBackoff_.Succeeded();
  connected_.store(true);
  if (failureLog_) failureLog_("connected again to " + target_.Describe());
  return true;
}

void PostgresLinkStore::Disconnect(const Status& why) {
  writer_.reset();
  connected_.store(false);
  // Give the server a moment before the first attempt, as after any failure.
  writerBackoff_.Failed();
  if (failureLog_) {
    failureLog_("connection lost (" + why.message() + "); creates are refused until it is back");
  }
}

void PostgresLinkStore::CommitBatch(std::vector<Job>& batch) {
  std::vector<CreateResult> results(batch.size());
  Status status = EnsureConnected()
                      ? Status()
                      : Status::Error(target_.Describe() + " is unreachable; retrying");
  // At most kBatchAttempts tries. A lost connection or a non-retryable error stops at once, and
  // the retry loop only runs with a connected writer.
  for (int attempt = 0; status.ok() && attempt < kBatchAttempts; ++attempt) {
    status = ApplyBatch(batch, &results);
    if (status.ok() || writer_->IsLost() || !IsRetryable(*writer_)) break;
  }
  if (!status.ok()) {
    if (writer_ != nullptr && writer_->IsLost()) Disconnect(status);
    if (failureLog_) {
      failureLog_("batch of " + std::to_string(batch.size()) +
                  " creates not stored: " + status.message());
    }
    // A failed transaction was rolled back, so results already filled in for some jobs are
    // replaced: every job is answered as unavailable.
    for (CreateResult& result : results) result = CreateResult{CreateOutcome::kUnavailable, {}};
  }
  // Each job's callback is called exactly once, in the order the jobs were queued.
  for (std::size_t i = 0; i < batch.size(); ++i) batch[i].done(std::move(results[i]));
}

Status PostgresLinkStore::ApplyBatch(const std::vector<Job>& batch,
                                     std::vector<CreateResult>* results) {
  std::vector<std::string> keys;
  keys.reserve(batch.size());
  for (const Job& job : batch) keys.push_back(UrlKey(secret_, job.request.url));
  // New URLs in the order of their keys, then the aliases: batches of two
  // instances then wait for each other's rows in one order.
  std::vector<std::size_t> order(batch.size());
  std::iota(order.begin(), order.end(), 0);
  // Plain creates sort before aliases because false < true, and each group sorts by key. For
  // example, keys b and a plus an alias with key c run in the order a, b, c.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::pair(!batch[a].request.alias.empty(), keys[a]) <
           std::pair(!batch[b].request.alias.empty(), keys[b]);
  });
  Status status = writer_->Execute("BEGIN");
  for (std::size_t i : order) {
    if (!status.ok()) break;
    const CreateRequest& request = batch[i].request;
    // The first failing job ends the loop. Later jobs are not tried, and the transaction is rolled
    // back below.
    status = request.alias.empty() ? ApplyCreate(request, keys[i], &(*results)[i])
                                   : ApplyAlias(request, keys[i], &(*results)[i]);
  }
  if (status.ok()) status = writer_->Execute("COMMIT");
  // ROLLBACK is skipped on a lost connection, where it cannot be sent.
  if (!status.ok() && !writer_->IsLost()) (void)writer_->Execute("ROLLBACK");
  return status;
}

Status PostgresLinkStore::ApplyCreate(const CreateRequest& request, const std::string& urlKey,
                                      CreateResult* result) {
  std::string code;
  for (int draw = 0; draw < kMaxDraws; ++draw) {
    std::optional<PostgresResult> rows;
    // Each round looks for the URL first, so a URL already stored, even by another instance in the
    // meantime, gets its existing code instead of a new one.
    if (Status status = writer_->Run(kFindByKey, {urlKey}, &rows); !status.ok()) return status;
    if (rows->rows() == 1) {
      if (rows->Text(0, 1) != request.url) {
        // Two URLs with one 128-bit keyed hash: not expected in the life of
        // the universe, but never answer with another URL's code.
        if (failureLog_) failureLog_("two stored URLs share one url_key; create refused");
        break;
      }
      *result = CreateResult{CreateOutcome::kStored, rows->Text(0, 0)};
      return Status();
    }
    const std::size_t length = kDrawnCodeLength + static_cast<std::size_t>(draw / kDrawsPerLength);
    // A failed draw is logged and ends the attempts; the request is then answered as unavailable.
    if (Status status = codes_.Draw(length, &code); !status.ok()) {
      if (failureLog_) failureLog_(status.message());
      break;
    }
    bool inserted = false;
    if (Status status = Insert(code, request.url, urlKey, &inserted); !status.ok()) return status;
    if (inserted) {
      *result = CreateResult{CreateOutcome::kStored, std::move(code)};
      return Status();
    }
    // The code was taken, or another instance has just stored the URL: the
    // next round finds the URL or draws again.
  }
  *result = CreateResult{CreateOutcome::kUnavailable, {}};
  return Status();
}

Status PostgresLinkStore::ApplyAlias(const CreateRequest& request, const std::string& urlKey,
                                     CreateResult* result) {
  // First as the URL's first code; when the URL has one already, as a
  // further code without url_key.
  for (const std::optional<std::string>& key :
       {std::optional<std::string>(urlKey), std::optional<std::string>()}) {
    std::optional<std::string> holder;
    if (Status status = HolderOf(request.alias, &holder); !status.ok()) return status;
    if (holder.has_value()) {
      *result = *holder == request.url ? CreateResult{CreateOutcome::kStored, request.alias}
                                       : CreateResult{CreateOutcome::kAliasTaken, {}};
      return Status();
    }
    bool inserted = false;
    if (Status status = Insert(request.alias, request.url, key, &inserted); !status.ok()) {
      return status;
    }
    if (inserted) {
      *result = CreateResult{CreateOutcome::kStored, request.alias};
      return Status();
    }
  }
  // Both inserts added nothing, so the alias holder decides the answer. The same URL means stored,
  // another URL means taken, and no holder at all means unavailable. holder == url is true only
  // when holder has a value.
  std::optional<std::string> holder;
  if (Status status = HolderOf(request.alias, &holder); !status.ok()) return status;
  *result = holder == request.url ? CreateResult{CreateOutcome::kStored, request.alias}
            : holder.has_value()  ? CreateResult{CreateOutcome::kAliasTaken, {}}
                                  : CreateResult{CreateOutcome::kUnavailable, {}};
  return Status();
}

Status PostgresLinkStore::Insert(const std::string& code, const std::string& url,
                                 const std::optional<std::string>& urlKey, bool* inserted) {
  std::optional<PostgresResult> rows;
  if (Status status = writer_->Run(kInsert, {code, url, urlKey}, &rows); !status.ok()) {
    return status;
  }
  *inserted = rows->rows() == 1;
  return Status();
}

// *url is reset to nullopt when no row holds the code, so a caller never sees a stale value.
Status PostgresLinkStore::HolderOf(const std::string& code, std::optional<std::string>* url) {
  std::optional<PostgresResult> rows;
  if (Status status = writer_->Run(kFindUrl, {code}, &rows); !status.ok()) return status;
  if (rows->rows() == 1) {
    *url = rows->Text(0, 0);
  } else {
    *url = std::nullopt;
  }
  return Status();
}

Status PostgresLinkStore::FindUrl(std::string_view code, std::optional<std::string>* url) {
  if (!replicas_.empty()) {
    // A standby may lag behind: what it does not know (or cannot answer) is
    // asked of the primary, so a code answered a moment ago resolves.
    PostgresReaderPool& replica = *replicas_[nextReplica_.fetch_add(1) % replicas_.size()];
    // A hit on the standby is final. A miss or an error falls through to the primary, and only an
    // error is logged.
    if (Status status = replica.FindUrl(code, url); status.ok() && url->has_value()) {
      return status;
    } else if (!status.ok() && failureLog_) {
      failureLog_("lookup on the standby failed, asking the primary: " + status.message());
    }
  }
  return primary_.FindUrl(code, url);
}

}  // namespace lumerin
