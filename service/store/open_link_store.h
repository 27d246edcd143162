// Opening the store a database name stands for.
//
// The one place that knows every backend: a "postgresql://" or
// "postgres://" URI is PostgreSQL, anything else a SQLite file path. A new
// backend gets a folder of its own beside sqlite/ and postgres/, which
// implements LinkStore and both sides of link_transfer.h, and one branch in
// each function here.
#ifndef LUMERIN_SERVICE_STORE_OPEN_LINK_STORE_H_
#define LUMERIN_SERVICE_STORE_OPEN_LINK_STORE_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "service/store/link_store.h"
#include "service/store/link_transfer.h"

namespace lumerin {

// Opens the store `database` names: a "postgresql://" or "postgres://" URI
// is PostgreSQL, anything else a SQLite file path. `readReplicas` are URIs
// of PostgreSQL hot standbys for lookups (none for SQLite). Failures are
// reported to `failureLog` while the store runs. On failure says why,
// without any password.
[[nodiscard]] StatusOr<std::unique_ptr<LinkStore>> OpenLinkStore(
    const std::string& database, const std::vector<std::string>& readReplicas,
    FailureLog failureLog);

// Reads the links of the store `database` names, for migration
// (link_migration.h); nothing is written to it. On failure says why,
// without any password.
[[nodiscard]] StatusOr<std::unique_ptr<LinkExport>> OpenLinkExport(const std::string& database);

// Writes copied links into the store `database` names, created when
// missing. On failure says why, without any password.
[[nodiscard]] StatusOr<std::unique_ptr<LinkImport>> OpenLinkImport(const std::string& database);

// True when `database` names a PostgreSQL database rather than a file.
[[nodiscard]] bool IsPostgresUri(std::string_view database);

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_OPEN_LINK_STORE_H_
