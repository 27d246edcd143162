#include "service/store/sqlite/sqlite_link_store.h"

namespace lumerin {

SqliteLinkStore::SqliteLinkStore(std::unique_ptr<LinkDatabase> database,
                                 std::unique_ptr<LogSync> logSync,
                                 std::unique_ptr<LinkDatabase> checkpointConnection,
                                 const std::string& path, const FailureLog& failureLog)
    : checkpointer_(std::move(checkpointConnection), failureLog),
      writer_(HandOver(std::move(database), checkpointer_), std::move(logSync), failureLog),
      readers_(path) {}

SqliteLinkStore::~SqliteLinkStore() { Close(); }

std::unique_ptr<LinkDatabase> SqliteLinkStore::HandOver(std::unique_ptr<LinkDatabase> database,
                                                        Checkpointer& checkpointer) {
  database->HandOverCheckpoints(
      [&checkpointer](int logPages) { return checkpointer.Committed(logPages); });
  return database;
}

Status SqliteLinkStore::Open(const std::string& path, FailureLog failureLog,
                             std::unique_ptr<LinkStore>* store) {
  std::unique_ptr<LinkDatabase> database;
  if (Status status = LinkDatabase::Open(path, LinkDatabase::Access::kReadWrite, &database);
      !status.ok()) {
    return status;
  }
  // The log is synced beside the commits, on a thread of the writer's own.
  std::unique_ptr<LogSync> logSync;
  if (Status status = database->DeferLogSync(&logSync); !status.ok()) return status;
  // Checkpoints run beside the commits, on a connection of their own.
  std::unique_ptr<LinkDatabase> checkpointConnection;
  if (Status status =
          LinkDatabase::Open(path, LinkDatabase::Access::kReadWrite, &checkpointConnection);
      !status.ok()) {
    return status;
  }
  store->reset(new SqliteLinkStore(std::move(database), std::move(logSync),
                                   std::move(checkpointConnection), path, failureLog));
  return Status();
}

void SqliteLinkStore::Submit(CreateRequest request, CreateDone done) {
  writer_.Submit(std::move(request), std::move(done));
}

Status SqliteLinkStore::FindUrl(std::string_view code, std::optional<std::string>* url) {
  return readers_.FindUrl(code, url);
}

void SqliteLinkStore::Close() {
  writer_.Stop();
  readers_.Close();
  checkpointer_.Stop();
  writer_.Close();
}

}  // namespace lumerin
