#include "service/store/postgres/postgres_link_store.h"

#include <algorithm>
#include <map>
#include <set>

#include "service/store/code_rules.h"

namespace lumerin {
namespace {

using Clock = ReconnectBackoff::Clock;

// How often an idle writer checks that its connection still works.
constexpr auto kIdleCheck = std::chrono::seconds(1);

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
    threads_.Start([this, &writer = *writer] { Run(writer); });
  }
}

PostgresLinkStore::~PostgresLinkStore() { Close(); }

StatusOr<std::unique_ptr<LinkStore>> PostgresLinkStore::Open(
    const std::string& uri, const std::vector<std::string>& replicaUris, FailureLog failureLog) {
  PostgresTarget target(uri);
  std::vector<std::unique_ptr<PostgresConnection>> connections;
  UrlKeySecret secret;
  for (int i = 0; i < kWriters; ++i) {
    StatusOr<std::unique_ptr<PostgresConnection>> connection = PostgresConnection::Open(target);
    if (!connection.ok()) return connection.status();
    Status status;
    if (i == 0) {
      StatusOr<UrlKeySecret> migrated = MigratePostgresSchema(**connection);
      status = migrated.status();
      if (migrated.ok()) secret = *migrated;
    }
    if (status.ok()) status = PrepareWrites(**connection);
    if (!status.ok()) return Status::Error(target.Describe() + ": " + status.message());
    connections.push_back(std::move(connection).value());
  }
  return std::unique_ptr<LinkStore>(new PostgresLinkStore(
      target, replicaUris, secret, std::move(connections), std::move(failureLog)));
}

void PostgresLinkStore::Submit(CreateRequest request, CreateDone done) {
  queue_.Submit(std::move(request), std::move(done));
}

void PostgresLinkStore::Stop() {
  threads_.StopAndJoin([this] { queue_.Stop(); });
}

void PostgresLinkStore::Close() {
  threads_.StopAndJoin([this] { queue_.Stop(); },
                       [this] {
                         for (const std::unique_ptr<Writer>& writer : writers_) {
                           writer->connection.reset();
                         }
                         primary_.Close();
                         for (const std::unique_ptr<PostgresReaderPool>& replica : replicas_) {
                           replica->Close();
                         }
                       });
}

void PostgresLinkStore::Run(Writer& writer) {
  while (true) {
    Clock::time_point wakeAt = Clock::now() + kIdleCheck;
    if (writer.connection == nullptr) wakeAt = std::min(wakeAt, writer.backoff.NextTry());
    std::optional<std::vector<CreateJob>> batch = queue_.TakeBatch(wakeAt);
    if (!batch.has_value()) return;
    if (!batch->empty()) {
      CommitBatch(writer, *batch);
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
  StatusOr<std::unique_ptr<PostgresConnection>> connection = PostgresConnection::Open(target_);
  Status status = connection.status();
  if (status.ok()) status = PrepareWrites(**connection);
  if (!status.ok()) {
    writer.backoff.Failed();
    if (failureLog_) failureLog_("still no connection: " + status.message());
    return false;
  }
  writer.connection = std::move(connection).value();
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

void PostgresLinkStore::CommitBatch(Writer& writer, std::vector<CreateJob>& batch) {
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

Status PostgresLinkStore::ApplyBatch(Writer& writer, const std::vector<CreateJob>& batch,
                                     std::vector<CreateResult>* results) {
  std::vector<std::string> keys;
  keys.reserve(batch.size());
  for (const CreateJob& job : batch) keys.push_back(UrlKey(secret_, job.request.url));
  // New URLs in the order of their keys, then the aliases: batches of two
  // instances then wait for each other's rows in one order.
  Status status = writer.connection->Execute("BEGIN");
  if (status.ok()) status = ApplyCreates(writer, batch, keys, results);
  for (std::size_t i = 0; i < batch.size() && status.ok(); ++i) {
    if (batch[i].request.alias.empty()) continue;
    StatusOr<CreateResult> result = ApplyAlias(writer, batch[i].request, keys[i]);
    if (result.ok()) {
      (*results)[i] = std::move(result).value();
    } else {
      status = result.status();
    }
  }
  if (status.ok()) status = writer.connection->Execute("COMMIT");
  if (!status.ok() && !writer.connection->IsLost()) (void)writer.connection->Execute("ROLLBACK");
  return status;
}

Status PostgresLinkStore::ApplyCreates(Writer& writer, const std::vector<CreateJob>& batch,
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
  for (int round = 0; !waiting.empty(); ++round) {
    // URLs stored before, or by another instance since the last round.
    std::vector<std::string> lookups;
    for (const auto& [key, creates] : waiting) lookups.push_back(key);
    StatusOr<PostgresResult> rows = writer.connection->Run(kFindByKeys, {ArrayLiteral(lookups)});
    if (!rows.ok()) return rows.status();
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
    // New codes for the others, all inserted by one statement in the order
    // of their keys. A code that is taken, or a URL another instance has
    // stored meanwhile, is simply not inserted; the next round sees which.
    // Past the last draw the creates still waiting are answered kUnavailable.
    const std::optional<std::size_t> length = DrawnCodeLength(round);
    if (waiting.empty() || !length.has_value()) break;
    std::vector<std::string> codes, urls, newKeys;
    std::set<std::string> drawn;
    for (const auto& [key, creates] : waiting) {
      std::string code;
      do {
        StatusOr<std::string> next = writer.codes.Draw(*length);
        if (!next.ok()) {
          if (failureLog_) failureLog_(next.status().message());
          return Status();  // the creates still waiting are answered kUnavailable
        }
        code = std::move(next).value();
      } while (!drawn.insert(code).second);
      codes.push_back(code);
      urls.push_back(batch[creates.front()].request.url);
      newKeys.push_back(key);
    }
    rows = writer.connection->Run(kInsertMany,
                                  {ArrayLiteral(codes), ArrayLiteral(urls), ArrayLiteral(newKeys)});
    if (!rows.ok()) return rows.status();
    for (int row = 0; row < rows->rows(); ++row) {
      settle(rows->Text(row, 1), CreateResult{CreateOutcome::kStored, rows->Text(row, 0)});
    }
  }
  return Status();
}

StatusOr<CreateResult> PostgresLinkStore::ApplyAlias(Writer& writer, const CreateRequest& request,
                                                     const std::string& urlKey) {
  // First as the URL's first code; when the URL has one already, as a
  // further code without url_key.
  for (const std::optional<std::string>& key :
       {std::optional<std::string>(urlKey), std::optional<std::string>()}) {
    StatusOr<std::optional<std::string>> holder = HolderOf(writer, request.alias);
    if (!holder.ok()) return holder.status();
    if (std::optional<CreateResult> answer = AliasAnswer(request.url, request.alias, *holder)) {
      return *answer;
    }
    StatusOr<bool> inserted = Insert(writer, request.alias, request.url, key);
    if (!inserted.ok()) return inserted.status();
    if (*inserted) return CreateResult{CreateOutcome::kStored, request.alias};
  }
  StatusOr<std::optional<std::string>> holder = HolderOf(writer, request.alias);
  if (!holder.ok()) return holder.status();
  if (std::optional<CreateResult> answer = AliasAnswer(request.url, request.alias, *holder)) {
    return *answer;
  }
  return CreateResult{CreateOutcome::kUnavailable, {}};
}

StatusOr<bool> PostgresLinkStore::Insert(Writer& writer, const std::string& code,
                                         const std::string& url,
                                         const std::optional<std::string>& urlKey) {
  StatusOr<PostgresResult> rows = writer.connection->Run(kInsert, {code, url, urlKey});
  if (!rows.ok()) return rows.status();
  return rows->rows() == 1;
}

StatusOr<std::optional<std::string>> PostgresLinkStore::HolderOf(Writer& writer,
                                                                 const std::string& code) {
  StatusOr<PostgresResult> rows = writer.connection->Run(kFindUrl, {code});
  if (!rows.ok()) return rows.status();
  if (rows->rows() == 1) return std::optional<std::string>(rows->Text(0, 0));
  return std::optional<std::string>();
}

StatusOr<std::optional<std::string>> PostgresLinkStore::FindUrl(std::string_view code) {
  if (!replicas_.empty()) {
    // A standby may lag behind: what it does not know (or cannot answer) is
    // asked of the primary, so a code answered a moment ago resolves.
    PostgresReaderPool& replica = *replicas_[nextReplica_.fetch_add(1) % replicas_.size()];
    StatusOr<std::optional<std::string>> url = replica.FindUrl(code);
    if (url.ok() && url->has_value()) return url;
    if (!url.ok() && failureLog_) {
      failureLog_("lookup on the standby failed, asking the primary: " + url.status().message());
    }
  }
  return primary_.FindUrl(code);
}

}  // namespace lumerin
