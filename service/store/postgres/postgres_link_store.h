// The PostgreSQL backend: the link store in one database shared by any
// number of service instances, for scaling out behind a proxy. The files of
// this folder all say "postgres_": the connection (postgres_connection.h),
// the schema and its migrations (postgres_schema.h), the lookup pools
// (postgres_reader_pool.h) and the copy in and out for migration
// (postgres_link_transfer.h).
//
// Creates: a writer thread (kWriters of them, each with its own connection)
// takes every create waiting in the CreateQueue (up to its kMaxBatch),
// applies them in one transaction and commits with synchronous_commit=on,
// then answers each; so an answered code is durable on the server. Codes
// are unique because the code is the primary key (a drawn code that is
// taken is drawn again, by code_rules.h), and a URL keeps one first code
// across instances because its keyed hash is unique (postgres_schema.h); an
// insert that meets another instance's uncommitted row of the same URL
// waits for it and then answers with its code (so also between the writers
// of one instance). A batch inserts its new URLs in the order of their
// hashes, so two batches wait on each other in one order; a deadlock the
// server breaks anyway (or a serialisation failure) runs the batch again,
// twice at most.
//
// Queries: a pool of connections per server (postgres_reader_pool.h). With
// read replicas (hot standbys), lookups go to them in turn, and a code a
// standby does not know (it may lag behind) or a standby that fails is
// asked of the primary, so a code just answered resolves at once wherever
// the next query lands.
//
// Faults: a lost connection fails what ran on it (creates kUnavailable,
// lookups an error) and is dropped; a commit whose answer was lost is
// reported kUnavailable too, never as a code. A writer reconnects by
// itself (ReconnectBackoff); while a writer has no connection the store is
// unhealthy, and the creates it takes are refused at once. An idle writer
// checks its connection once a second, so the health follows the database
// without traffic. Lookups open connections under the same back-off.
//
// A database that refuses writes (INSERT revoked, a read-only database or
// transaction) fails every batch in the same way: the store is then
// unhealthy until a write passes again (write_health.h), with one log line
// when that begins and one when it ends. The idle check tries an insert of
// no rows, which the server refuses for the same causes, so the health
// follows the database's rights without traffic too.
#ifndef LUMERIN_SERVICE_STORE_POSTGRES_POSTGRES_LINK_STORE_H_
#define LUMERIN_SERVICE_STORE_POSTGRES_POSTGRES_LINK_STORE_H_

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "service/store/code_generator.h"
#include "service/store/create_queue.h"
#include "service/store/link_store.h"
#include "service/store/postgres/postgres_connection.h"
#include "service/store/postgres/postgres_reader_pool.h"
#include "service/store/postgres/postgres_schema.h"
#include "service/store/reconnect_backoff.h"
#include "service/store/write_health.h"
#include "service/threads/stoppable_threads.h"

namespace lumerin {

class PostgresLinkStore final : public LinkStore {
 public:
  // Writer threads, each with its own connection: while one batch waits for
  // its commit to be flushed, the next one is already being applied.
  static constexpr int kWriters = 2;

  // Connects to `uri`, migrates the schema (postgres_schema.h) and starts
  // the writer; lookups go to the hot standbys `replicaUris` in turn when
  // there are any (connected at their first lookup), else to the primary.
  // On failure says why, naming the database but never the password.
  [[nodiscard]] static StatusOr<std::unique_ptr<LinkStore>> Open(
      const std::string& uri, const std::vector<std::string>& replicaUris, FailureLog failureLog);

  PostgresLinkStore(const PostgresLinkStore&) = delete;
  PostgresLinkStore& operator=(const PostgresLinkStore&) = delete;
  ~PostgresLinkStore() override;

  void Submit(CreateRequest request, CreateDone done) override;
  [[nodiscard]] StatusOr<std::optional<std::string>> FindUrl(std::string_view code) override;
  [[nodiscard]] bool healthy() const override {
    return disconnected_.load() == 0 && writes_.healthy();
  }
  void Stop() override;
  void Close() override;

 private:
  // One writer thread and what only it uses.
  struct Writer {
    std::unique_ptr<PostgresConnection> connection;  // null while lost
    CodeGenerator codes;
    ReconnectBackoff backoff;
  };

  PostgresLinkStore(const PostgresTarget& target, const std::vector<std::string>& replicaUris,
                    UrlKeySecret secret,
                    std::vector<std::unique_ptr<PostgresConnection>> connections,
                    FailureLog failureLog);

  void Run(Writer& writer);
  // Connects the writer when it has no connection; false when that failed.
  bool EnsureConnected(Writer& writer);
  // Drops the writer's connection after it was lost.
  void Disconnect(Writer& writer, const Status& why);
  // The idle writer's check of its connection and of the right to insert.
  void CheckIdle(Writer& writer);
  void CommitBatch(Writer& writer, std::vector<CreateJob>& batch);
  // Applies the batch in one transaction, filling in `results` (the
  // caller answers kUnavailable when this fails).
  Status ApplyBatch(Writer& writer, const std::vector<CreateJob>& batch,
                    std::vector<CreateResult>* results);
  // Applies the creates without alias: URLs stored already get their
  // codes; the others are inserted with new codes by one statement, in
  // rounds until each has one (a drawn code may be taken).
  Status ApplyCreates(Writer& writer, const std::vector<CreateJob>& batch,
                      const std::vector<std::string>& keys, std::vector<CreateResult>* results);
  StatusOr<CreateResult> ApplyAlias(Writer& writer, const CreateRequest& request,
                                    const std::string& urlKey);
  // Inserts `code` for `url` (url_key NULL when `urlKey` is nullopt): false
  // when a unique key conflicted.
  StatusOr<bool> Insert(Writer& writer, const std::string& code, const std::string& url,
                        const std::optional<std::string>& urlKey);
  // The URL stored under `code`, or nullopt.
  StatusOr<std::optional<std::string>> HolderOf(Writer& writer, const std::string& code);

  const PostgresTarget target_;
  const UrlKeySecret secret_;
  FailureLog failureLog_;

  std::vector<std::unique_ptr<Writer>> writers_;
  std::atomic<int> disconnected_{0};  // writers without a connection
  WriteHealth writes_;

  CreateQueue queue_;

  PostgresReaderPool primary_;
  std::vector<std::unique_ptr<PostgresReaderPool>> replicas_;
  std::atomic<std::size_t> nextReplica_{0};  // spreads lookups over the replicas

  StoppableThreads threads_;  // one per writer
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_POSTGRES_POSTGRES_LINK_STORE_H_
