/*
 * Builds the link store on one read-write LinkDatabase, which becomes the writer that takes
 * creates through Submit. Lookups go to a reader set opened on the same path. Open opens the
 * database first and builds the store only when that succeeds; on failure `store` is left
 * untouched. Close stops the writer before closing the readers and then the writer.
 */
#include "service/sqlite_link_store.h"

namespace lumerin {

SqliteLinkStore::SqliteLinkStore(std::unique_ptr<LinkDatabase> database, const std::string& path,
                                 FailureLog failureLog)
    : writer_(std::move(database), std::move(failureLog)), readers_(path) {}

Status SqliteLinkStore::Open(const std::string& path, FailureLog failureLog,
                             std::unique_ptr<LinkStore>* store) {
  std::unique_ptr<LinkDatabase> database;
  if (Status status = LinkDatabase::Open(path, LinkDatabase::Access::kReadWrite, &database);
      !status.ok()) {
    return status;
  }
  // The constructor takes ownership of the opened database.
  store->reset(new SqliteLinkStore(std::move(database), path, std::move(failureLog)));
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
  writer_.Close();
}

}  // namespace lumerin
