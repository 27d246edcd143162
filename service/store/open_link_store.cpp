/*
 * Chooses the backend from the database name alone. It then hands the name to that backend's
 * opener: a PostgreSQL URI sends the store, the export and the import to postgres/, and any other
 * name sends them to sqlite/.
 */
#include "service/store/open_link_store.h"

#include "service/store/postgres/postgres_link_store.h"
#include "service/store/postgres/postgres_link_transfer.h"
#include "service/store/sqlite/sqlite_link_store.h"
#include "service/store/sqlite/sqlite_link_transfer.h"

namespace lumerin {

bool IsPostgresUri(std::string_view database) {
  return database.starts_with("postgresql://") || database.starts_with("postgres://");
}

StatusOr<std::unique_ptr<LinkStore>> OpenLinkStore(const std::string& database,
                                                   const std::vector<std::string>& readReplicas,
                                                   FailureLog failureLog) {
  if (IsPostgresUri(database)) {
    return PostgresLinkStore::Open(database, readReplicas, std::move(failureLog));
  }
  // A SQLite name given with replicas fails to open, so the replicas are never silently dropped.
  if (!readReplicas.empty()) {
    return Status::Error(
        "read replicas (--read-db) need a PostgreSQL database (--db postgresql://...)");
  }
  return SqliteLinkStore::Open(database, std::move(failureLog));
}

StatusOr<std::unique_ptr<LinkExport>> OpenLinkExport(const std::string& database) {
  if (IsPostgresUri(database)) return OpenPostgresLinkExport(database);
  return OpenSqliteLinkExport(database);
}

StatusOr<std::unique_ptr<LinkImport>> OpenLinkImport(const std::string& database) {
  if (IsPostgresUri(database)) return OpenPostgresLinkImport(database);
  return OpenSqliteLinkImport(database);
}

}  // namespace lumerin
