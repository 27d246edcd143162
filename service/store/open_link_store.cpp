#include "service/store/open_link_store.h"

#include "service/store/postgres/postgres_link_store.h"
#include "service/store/sqlite/sqlite_link_store.h"

namespace lumerin {

bool IsPostgresUri(std::string_view database) {
  return database.starts_with("postgresql://") || database.starts_with("postgres://");
}

Status OpenLinkStore(const std::string& database, const std::vector<std::string>& readReplicas,
                     FailureLog failureLog, std::unique_ptr<LinkStore>* store) {
  if (IsPostgresUri(database)) {
    return PostgresLinkStore::Open(database, readReplicas, std::move(failureLog), store);
  }
  if (!readReplicas.empty()) {
    return Status::Error(
        "read replicas (--read-db) need a PostgreSQL database (--db postgresql://...)");
  }
  return SqliteLinkStore::Open(database, std::move(failureLog), store);
}

}  // namespace lumerin
