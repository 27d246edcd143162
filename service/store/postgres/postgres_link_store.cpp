#include "service/store/postgres/postgres_link_store.h"

#include <algorithm>
#include <map>
#include <set>

#include "service/store/short_code.h"

namespace lumerin {
namespace {

using Clock = ReconnectBackoff::Clock;

// How often an idle writer checks that its connection still works.
constexpr auto kIdleCheck = std::chrono::seconds(1);

// Drawn codes collide only when the table is crowded; after this many
// collisions in a row at one length the next attempts draw one character more.
constexpr int kDrawsPerLength = 4;
constexpr int kMaxDraws = 16;

// A batch the server aborted to break a deadlock or a serialisation
// conflict runs again, this often at most.
constexpr int kBatchAttempts = 3;

constexpr char kFindUrl[] = "find_url";
constexpr char kFindByKeys[] = "find_by_keys";
constexpr char kInsertMany[] = "insert_links";
constexpr char kInsert[] = "insert_link";

Status PrepareWrites(PostgresConnection& connection) {
  if (Status status = connection.Prepare(kFindUrl, "SELECT url FROM links WHERE code = $1", 1);
      !status.ok()) {
    return status;
  }
  // url_key comes back as 32 hex digits, as UrlKey() writes it.
  if (Status status =
          connection.Prepare(kFindByKeys,
                             "SELECT code, url, replace(url_key::text, '-', '') FROM links "
                             "WHERE url_key = ANY($1::uuid[])",
                             1);
      !status.ok()) {
    return status;
  }
  if (Status status = connection.Prepare(
          kInsertMany,
          "INSERT INTO links(code, url, url_key) "
          "SELECT * FROM unnest($1::text[], $2::text[], $3::uuid[]) "
          "ON CONFLICT DO NOTHING RETURNING code, replace(url_key::text, '-', '')",
          3);
      !status.ok()) {
    return status;
  }
  return connection.Prepare(kInsert,
                            "INSERT INTO links(code, url, url_key) VALUES ($1, $2, $3::uuid) "
                            "ON CONFLICT DO NOTHING RETURNING code",
                            3);
}

// A text array literal of `items`, each quoted. Codes, URL keys and stored
// URLs (CheckLongUrl) never hold '"' or '\\', the two characters quoting
// would have to escape.
std::string ArrayLiteral(const std::vector<std::string>& items) {
  std::string literal = "{";
  for (const std::string& item : items) {
    if (literal.size() > 1) literal += ',';
    literal += '"' + item + '"';
  }
  return literal + '}';
}

// True when the last failure means the database refuses this role's writes
// (insufficient privilege and the other access rule errors of class 42, or
// a read-only transaction), which no retry fixes.
bool RefusesWrites(const PostgresConnection& connection) {
  const std::string& state = connection.lastErrorState();
  return state.starts_with("42") || state == "25006";
}

bool IsRetryable(const PostgresConnection& connection) {
  const std::string& state = connection.lastErrorState();
  return state == "40P01" || state == "40001";  // deadlock, serialisation failure
}

}  // namespace

PostgresLinkStore::PostgresLinkStore(const PostgresTarget& target,
                                     const std::vector<std::string>& replicaUris,
                                     UrlKeySecret secret,
                                     std::vector<std::unique_ptr<PostgresConnection>> connections,
                                     FailureLog failureLog)
    : target_(target),
      secret_(secret),
      failureLog_(std::move(failureLog)),
      writes_(failureLog_),
      primary_(target) {
  for (const std::string& uri : replicaUris) {
    replicas_.push_back(std::make_unique<PostgresReaderPool>(PostgresTarget(uri)));
  }
  for (std::unique_ptr<PostgresConnection>& connection : connections) {
    writers_.push_back(std::make_unique<Writer>());
    writers_.back()->connection = std::move(connection);
  }
  for (const std::unique_ptr<Writer>& writer : writers_) {
    writer->thread = std::thread([this, &writer = *writer] { Run(writer); });
  }
}

PostgresLinkStore::~PostgresLinkStore() { Close(); }

Status PostgresLinkStore::Open(const std::string& uri, const std::vector<std::string>& replicaUris,
                               FailureLog failureLog, std::unique_ptr<LinkStore>* store) {
  PostgresTarget target(uri);
  std::vector<std::unique_ptr<PostgresConnection>> connections(kWriters);
  UrlKeySecret secret;
  for (std::unique_ptr<PostgresConnection>& connection : connections) {
    if (Status status = PostgresConnection::Open(target, &connection); !status.ok()) return status;
    Status status =
        connection == connections.front() ? MigratePostgresSchema(*connection, &secret) : Status();
    if (status.ok()) status = PrepareWrites(*connection);
    if (!status.ok()) return Status::Error(target.Describe() + ": " + status.message());
  }
  store->reset(new PostgresLinkStore(target, replicaUris, secret, std::move(connections),
                                     std::move(failureLog)));
  return Status();
}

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

void PostgresLinkStore::Stop() {
  std::lock_guard<std::mutex> stopLock(stopMutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (const std::unique_ptr<Writer>& writer : writers_) {
    if (writer->thread.joinable()) writer->thread.join();
  }
}

void PostgresLinkStore::Close() {
  Stop();
  std::lock_guard<std::mutex> stopLock(stopMutex_);
  for (const std::unique_ptr<Writer>& writer : writers_) writer->connection.reset();
  primary_.Close();
  for (const std::unique_ptr<PostgresReaderPool>& replica : replicas_) replica->Close();
}

void PostgresLinkStore::Run(Writer& writer) {
  std::vector<Job> batch;
  while (true) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      Clock::time_point wakeAt = Clock::now() + kIdleCheck;
      if (writer.connection == nullptr) wakeAt = std::min(wakeAt, writer.backoff.NextTry());
      wake_.wait_until(lock, wakeAt, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_ && queue_.empty()) return;
      while (!queue_.empty() && batch.size() < kMaxBatch) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    if (!batch.empty()) {
      CommitBatch(writer, batch);
      batch.clear();
    } else if (writer.connection == nullptr) {
      (void)EnsureConnected(writer);
    } else {
      CheckIdle(writer);
    }
  }
}

void PostgresLinkStore::CheckIdle(Writer& writer) {
  // Inserts no row, but the server checks the right to insert and whether
  // the transaction may write all the same.
  const Status status =
      writer.connection->Execute("INSERT INTO links SELECT * FROM links WHERE false");
  if (status.ok()) {
    if (!writes_.healthy()) writes_.Succeeded();
  } else if (writer.connection->IsLost()) {
    Disconnect(writer, status);
  } else if (RefusesWrites(*writer.connection)) {
    writes_.Failed(status.message(), true, 0);
  }
}

bool PostgresLinkStore::EnsureConnected(Writer& writer) {
  if (writer.connection != nullptr) return true;
  if (!writer.backoff.MayTry()) return false;
  std::unique_ptr<PostgresConnection> connection;
  Status status = PostgresConnection::Open(target_, &connection);
  if (status.ok()) status = PrepareWrites(*connection);
  if (!status.ok()) {
    writer.backoff.Failed();
    if (failureLog_) failureLog_("still no connection: " + status.message());
    return false;
  }
  writer.connection = std::move(connection);
  writer.backoff.Succeeded();
  --disconnected_;
  if (failureLog_) failureLog_("connected again to " + target_.Describe());
  return true;
}

void PostgresLinkStore::Disconnect(Writer& writer, const Status& why) {
  writer.connection.reset();
  ++disconnected_;
  // Give the server a moment before the first attempt, as after any failure.
  writer.backoff.Failed();
  if (failureLog_) {
    failureLog_("connection lost (" + why.message() + "); creates are refused until it is back");
  }
}

void PostgresLinkStore::CommitBatch(Writer& writer, std::vector<Job>& batch) {
  std::vector<CreateResult> results(batch.size());
  Status status = EnsureConnected(writer)
                      ? Status()
                      : Status::Error(target_.Describe() + " is unreachable; retrying");
  for (int attempt = 0; status.ok() && attempt < kBatchAttempts; ++attempt) {
    // Nothing of a rolled-back attempt may stand.
    results.assign(batch.size(), CreateResult{});
    status = ApplyBatch(writer, batch, &results);
    if (status.ok() || writer.connection->IsLost() || !IsRetryable(*writer.connection)) break;
  }
  if (!status.ok()) {
    const bool refused = writer.connection != nullptr && RefusesWrites(*writer.connection);
    if (writer.connection != nullptr && writer.connection->IsLost()) Disconnect(writer, status);
    writes_.Failed(status.message(), refused);
    for (CreateResult& result : results) result = CreateResult{CreateOutcome::kUnavailable, {}};
  } else {
    writes_.Succeeded();
  }
  for (std::size_t i = 0; i < batch.size(); ++i) batch[i].done(std::move(results[i]));
}

Status PostgresLinkStore::ApplyBatch(Writer& writer, const std::vector<Job>& batch,
                                     std::vector<CreateResult>* results) {
  std::vector<std::string> keys;
  keys.reserve(batch.size());
  for (const Job& job : batch) keys.push_back(UrlKey(secret_, job.request.url));
  // New URLs in the order of their keys, then the aliases: batches of two
  // instances then wait for each other's rows in one order.
  Status status = writer.connection->Execute("BEGIN");
  if (status.ok()) status = ApplyCreates(writer, batch, keys, results);
  for (std::size_t i = 0; i < batch.size() && status.ok(); ++i) {
    if (!batch[i].request.alias.empty())
      status = ApplyAlias(writer, batch[i].request, keys[i], &(*results)[i]);
  }
  if (status.ok()) status = writer.connection->Execute("COMMIT");
  if (!status.ok() && !writer.connection->IsLost()) (void)writer.connection->Execute("ROLLBACK");
  return status;
}

Status PostgresLinkStore::ApplyCreates(Writer& writer, const std::vector<Job>& batch,
                                       const std::vector<std::string>& keys,
                                       std::vector<CreateResult>* results) {
  // The distinct URLs still without a code, by key, with their creates.
  std::map<std::string, std::vector<std::size_t>> waiting;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (batch[i].request.alias.empty()) waiting[keys[i]].push_back(i);
  }
  const auto settle = [&](const std::string& key, const CreateResult& result) {
    const auto found = waiting.find(key);
    if (found == waiting.end()) return;
    for (std::size_t i : found->second) (*results)[i] = result;
    waiting.erase(found);
  };
  for (int round = 0; round < kMaxDraws && !waiting.empty(); ++round) {
    // URLs stored before, or by another instance since the last round.
    std::vector<std::string> lookups;
    for (const auto& [key, creates] : waiting) lookups.push_back(key);
    std::optional<PostgresResult> rows;
    if (Status status = writer.connection->Run(kFindByKeys, {ArrayLiteral(lookups)}, &rows);
        !status.ok()) {
      return status;
    }
    for (int row = 0; row < rows->rows(); ++row) {
      const std::string key = rows->Text(row, 2);
      const auto found = waiting.find(key);
      if (found == waiting.end()) continue;
      if (rows->Text(row, 1) != batch[found->second.front()].request.url) {
        // Two URLs with one 128-bit keyed hash: not expected in the life of
        // the universe, but never answer with another URL's code.
        if (failureLog_) failureLog_("two stored URLs share one url_key; create refused");
        settle(key, CreateResult{CreateOutcome::kUnavailable, {}});
      } else {
        settle(key, CreateResult{CreateOutcome::kStored, rows->Text(row, 0)});
      }
    }
    if (waiting.empty()) break;

    // New codes for the others, all inserted by one statement in the order
    // of their keys. A code that is taken, or a URL another instance has
    // stored meanwhile, is simply not inserted; the next round sees which.
    const std::size_t length = kDrawnCodeLength + static_cast<std::size_t>(round / kDrawsPerLength);
    std::vector<std::string> codes, urls, newKeys;
    std::set<std::string> drawn;
    for (const auto& [key, creates] : waiting) {
      std::string code;
      do {
        if (Status status = writer.codes.Draw(length, &code); !status.ok()) {
          if (failureLog_) failureLog_(status.message());
          return Status();  // the creates still waiting are answered kUnavailable
        }
      } while (!drawn.insert(code).second);
      codes.push_back(code);
      urls.push_back(batch[creates.front()].request.url);
      newKeys.push_back(key);
    }
    if (Status status = writer.connection->Run(
            kInsertMany, {ArrayLiteral(codes), ArrayLiteral(urls), ArrayLiteral(newKeys)}, &rows);
        !status.ok()) {
      return status;
    }
    for (int row = 0; row < rows->rows(); ++row) {
      settle(rows->Text(row, 1), CreateResult{CreateOutcome::kStored, rows->Text(row, 0)});
    }
  }
  return Status();
}

Status PostgresLinkStore::ApplyAlias(Writer& writer, const CreateRequest& request,
                                     const std::string& urlKey, CreateResult* result) {
  // First as the URL's first code; when the URL has one already, as a
  // further code without url_key.
  for (const std::optional<std::string>& key :
       {std::optional<std::string>(urlKey), std::optional<std::string>()}) {
    std::optional<std::string> holder;
    if (Status status = HolderOf(writer, request.alias, &holder); !status.ok()) return status;
    if (holder.has_value()) {
      *result = *holder == request.url ? CreateResult{CreateOutcome::kStored, request.alias}
                                       : CreateResult{CreateOutcome::kAliasTaken, {}};
      return Status();
    }
    bool inserted = false;
    if (Status status = Insert(writer, request.alias, request.url, key, &inserted); !status.ok()) {
      return status;
    }
    if (inserted) {
      *result = CreateResult{CreateOutcome::kStored, request.alias};
      return Status();
    }
  }
  std::optional<std::string> holder;
  if (Status status = HolderOf(writer, request.alias, &holder); !status.ok()) return status;
  *result = holder == request.url ? CreateResult{CreateOutcome::kStored, request.alias}
            : holder.has_value()  ? CreateResult{CreateOutcome::kAliasTaken, {}}
                                  : CreateResult{CreateOutcome::kUnavailable, {}};
  return Status();
}

Status PostgresLinkStore::Insert(Writer& writer, const std::string& code, const std::string& url,
                                 const std::optional<std::string>& urlKey, bool* inserted) {
  std::optional<PostgresResult> rows;
  if (Status status = writer.connection->Run(kInsert, {code, url, urlKey}, &rows); !status.ok()) {
    return status;
  }
  *inserted = rows->rows() == 1;
  return Status();
}

Status PostgresLinkStore::HolderOf(Writer& writer, const std::string& code,
                                   std::optional<std::string>* url) {
  std::optional<PostgresResult> rows;
  if (Status status = writer.connection->Run(kFindUrl, {code}, &rows); !status.ok()) return status;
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
    if (Status status = replica.FindUrl(code, url); status.ok() && url->has_value()) {
      return status;
    } else if (!status.ok() && failureLog_) {
      failureLog_("lookup on the standby failed, asking the primary: " + status.message());
    }
  }
  return primary_.FindUrl(code, url);
}

}  // namespace lumerin
